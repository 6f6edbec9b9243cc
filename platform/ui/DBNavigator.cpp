/*
 * Shows a row of buttons that move, edit and refresh a data source's dataset. A click runs the
 * matching dataset call inside handled, which shows an error in the error box, and then works out
 * again which buttons are enabled. The source's stateChanged and dataChanged signals lead to the
 * same updateButtons, so changes made elsewhere show here too. The buttons are created once and
 * live as long as the navigator; choosing the visible ones only hides the others and shares out
 * the width anew.
 */
#include "platform/ui/DBNavigator.h"

#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace folio::ui {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;

namespace {

// This order is the order on screen from left to right, and every loop over the buttons follows
// it. A kind missing here would get no button.
constexpr std::array<NavigatorButton, 10> AllButtons = {
    NavigatorButton::First,  NavigatorButton::Prior,  NavigatorButton::Next, NavigatorButton::Last,
    NavigatorButton::Insert, NavigatorButton::Delete, NavigatorButton::Edit, NavigatorButton::Post,
    NavigatorButton::Cancel, NavigatorButton::Refresh};

// The texts are UTF-8 with accented letters, which is why the constructor converts them with
// fromUtf8.
const char* hint(NavigatorButton which) {
    switch (which) {
    case NavigatorButton::First:
        return "Primeiro registro";
    case NavigatorButton::Prior:
        return "Registro anterior";
    case NavigatorButton::Next:
        return "Próximo registro";
    case NavigatorButton::Last:
        return "Último registro";
    case NavigatorButton::Insert:
        return "Incluir registro";
    case NavigatorButton::Delete:
        return "Excluir registro";
    case NavigatorButton::Edit:
        return "Editar registro";
    case NavigatorButton::Post:
        return "Gravar alteração";
    case NavigatorButton::Cancel:
        return "Cancelar alteração";
    case NavigatorButton::Refresh:
        return "Atualizar dados";
    }
    return "";
}

// The button's picture, drawn on a 12 by 12 grid.
QIcon glyph(NavigatorButton which, const QColor& ink) {
    QPixmap picture(12, 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(ink);
    // Draws a triangle between heights 2 and 10 with its tip at height 6. It points right when
    // tipX is greater than baseX, as in Next (8.5 and 4), and left when smaller, as in Prior (3.5
    // and 8).
    auto triangle = [&](double tipX, double baseX) {
        QPainterPath path;
        path.moveTo(baseX, 2);
        path.lineTo(tipX, 6);
        path.lineTo(baseX, 10);
        path.closeSubpath();
        painter.drawPath(path);
    };
    switch (which) {
    case NavigatorButton::First:
        painter.drawRect(QRectF(2, 2, 1, 8));
        triangle(4.5, 9);
        break;
    case NavigatorButton::Prior:
        triangle(3.5, 8);
        break;
    case NavigatorButton::Next:
        triangle(8.5, 4);
        break;
    case NavigatorButton::Last:
        triangle(7.5, 3);
        painter.drawRect(QRectF(9, 2, 1, 8));
        break;
    case NavigatorButton::Insert:
        painter.drawRect(QRectF(5, 1.5, 1.5, 9));
        painter.drawRect(QRectF(1.5, 5, 9, 1.5));
        break;
    case NavigatorButton::Delete:
        painter.drawRect(QRectF(1.5, 5, 9, 1.5));
        break;
    case NavigatorButton::Edit: {
        QPainterPath path;
        path.moveTo(2, 9);
        path.lineTo(6, 3);
        path.lineTo(10, 9);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case NavigatorButton::Post:
        // The tick is an open line: with the brush left on, only strokes are wanted here, so it is
        // switched off and the pen made thicker.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ink, 1.8));
        painter.drawPolyline(QPolygonF({QPointF(1.5, 6), QPointF(4.5, 9.5), QPointF(10.5, 2.5)}));
        break;
    case NavigatorButton::Cancel:
        painter.setPen(QPen(ink, 1.8));
        painter.drawLine(QPointF(2.5, 2.5), QPointF(9.5, 9.5));
        painter.drawLine(QPointF(9.5, 2.5), QPointF(2.5, 9.5));
        break;
    case NavigatorButton::Refresh: {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ink, 1.4));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at the top and runs 270 degrees round to the right side, leaving the upper
        // right quarter open; the arrow head sits at its start.
        painter.drawArc(QRectF(2, 2, 8, 8), 90 * 16, 270 * 16);
        painter.setBrush(ink);
        QPainterPath head;
        head.moveTo(6, 0.5);
        head.lineTo(9, 2);
        head.lineTo(6, 3.5);
        head.closeSubpath();
        painter.drawPath(head);
        break;
    }
    }
    return QIcon(picture);
}

} // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    const QColor ink = palette().color(QPalette::ButtonText);
    for (NavigatorButton which : AllButtons) {
        auto* button = new QToolButton(this);
        // The buttons never take the focus, so a click leaves it in the grid or edit box being
        // used. Otherwise pressing Insert would pull the focus out of a grid, which may cancel an
        // untouched new row on leaving.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(glyph(which, ink));
        button->setIconSize(QSize(12, 12));
        button->setToolTip(QString::fromUtf8(hint(which)));
        connect(button, &QToolButton::clicked, this, [this, which] { click(which); });
        buttons_[size_t(which)] = button;
    }
    // No source is set yet, so this disables every button.
    updateButtons();
}

void DBNavigator::setDataSource(DataSource* source) {
    if (source_) {
        // Without this, the former source would go on refreshing the buttons after it has been
        // replaced.
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::stateChanged, this, &DBNavigator::updateButtons);
        connect(source_, &DataSource::dataChanged, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::setVisibleButtons(const QList<NavigatorButton>& shown) {
    for (NavigatorButton which : AllButtons) {
        buttons_[size_t(which)]->setVisible(shown.contains(which));
    }
    layoutButtons();
}

QList<NavigatorButton> DBNavigator::visibleButtons() const {
    QList<NavigatorButton> shown;
    for (NavigatorButton which : AllButtons) {
        // isHidden is asked rather than isVisible, because a button of a navigator not yet on
        // screen is not visible even though it was never hidden. The same holds in layoutButtons.
        if (!buttons_[size_t(which)]->isHidden()) {
            shown.append(which);
        }
    }
    return shown;
}

QToolButton* DBNavigator::button(NavigatorButton which) const {
    return buttons_[size_t(which)];
}

void DBNavigator::click(NavigatorButton which) {
    // A button can also be pressed by code, so the state is tested here again and not left to the
    // enabled flags.
    if (!source_ || !source_->isActive()) {
        return;
    }
    ClientDataSet* dataSet = source_->dataSet();
    handled([&] {
        switch (which) {
        case NavigatorButton::First:
            dataSet->first();
            break;
        case NavigatorButton::Prior:
            dataSet->prior();
            break;
        case NavigatorButton::Next:
            dataSet->next();
            break;
        case NavigatorButton::Last:
            dataSet->last();
            break;
        case NavigatorButton::Insert:
            dataSet->insert();
            break;
        case NavigatorButton::Delete:
            // The question is asked only when confirmDelete_ is on; a "no" leaves the record and
            // is no error.
            if (!confirmDelete_ || ui::confirmDelete()) {
                dataSet->deleteRecord();
            }
            break;
        case NavigatorButton::Edit:
            dataSet->edit();
            break;
        case NavigatorButton::Post:
            dataSet->post();
            break;
        case NavigatorButton::Cancel:
            dataSet->cancel();
            break;
        case NavigatorButton::Refresh:
            dataSet->refresh();
            break;
        }
    });
    // Moving past either end changes no record and sends no notification.
    updateButtons();
}

void DBNavigator::updateButtons() {
    // The dataset pointer is null exactly when active is false, so each use of it below has to
    // stand behind a test of active.
    const bool active = source_ && source_->isActive();
    const bool editing = active && source_->isEditing();
    const ClientDataSet* dataSet = active ? source_->dataSet() : nullptr;
    const bool up = active && !dataSet->bof();
    const bool down = active && !dataSet->eof();
    auto enable = [&](NavigatorButton which, bool enabled) {
        buttons_[size_t(which)]->setEnabled(enabled);
    };
    enable(NavigatorButton::First, up);
    enable(NavigatorButton::Prior, up);
    enable(NavigatorButton::Next, down);
    enable(NavigatorButton::Last, down);
    enable(NavigatorButton::Insert, active);
    enable(NavigatorButton::Delete, active && !dataSet->isEmpty());
    // Edit and Refresh are offered only outside an edit, Post and Cancel only during one. Insert
    // needs just an active source and stays enabled in both states.
    enable(NavigatorButton::Edit, active && !editing);
    enable(NavigatorButton::Post, editing);
    enable(NavigatorButton::Cancel, editing);
    enable(NavigatorButton::Refresh, active && !editing);
}

void DBNavigator::layoutButtons() {
    QList<QToolButton*> shown;
    for (NavigatorButton which : AllButtons) {
        if (!buttons_[size_t(which)]->isHidden()) {
            shown.append(buttons_[size_t(which)]);
        }
    }
    // With all buttons hidden there is nothing to place, and the division by the count would fail.
    if (shown.isEmpty()) {
        return;
    }
    const int count = int(shown.size());
    // Whole pixels are shared out so that the row fills the width exactly. For 125 pixels and 10
    // buttons each gets 12 and 5 are left over: the first five become 13 wide, the others 12, and
    // 65 + 60 is 125 again.
    const int each = width() / count;
    int extra = width() - each * count;
    int left = 0;
    for (QToolButton* button : shown) {
        // The pixels left over go to the first buttons, one each.
        const int w = each + (extra > 0 ? 1 : 0);
        extra = std::max(extra - 1, 0);
        button->setGeometry(left, 0, w, height());
        left += w;
    }
}

void DBNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void DBNavigator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Lays the buttons out once more when the navigator appears, so their places fit its size at
    // that moment whatever was hidden or resized before.
    layoutButtons();
}

} // namespace folio::ui
