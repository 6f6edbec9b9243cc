#include "client/FormLayout.h"

namespace folio::client::layout {

namespace {

// Room left for a window manager's title bar above a form's client area.
constexpr int TitleBar = 32;

} // namespace

QFont deskFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans Condensed")});
    font.setPixelSize(11);
    return font;
}

QLabel* label(QWidget* page, const QString& caption, int left, int top) {
    auto* shown = new QLabel(caption, page);
    shown->move(left, top);
    shown->adjustSize();
    return shown;
}

QPushButton* button(QWidget* form, const QString& caption) {
    auto* shown = new QPushButton(caption, form);
    shown->setAutoDefault(false);
    return shown;
}

ui::DBText* dbText(QWidget* page, ui::DataSource* source, const QString& field, int left, int top,
                   int width, int height) {
    auto* text = new ui::DBText(page);
    text->setGeometry(left, top, width, height);
    text->setDataSource(source);
    text->setDataField(field);
    return text;
}

ui::DBEdit* dbEdit(QWidget* page, ui::DataSource* source, const QString& field, int left, int top,
                   int width, int height) {
    auto* edit = new ui::DBEdit(page);
    edit->setGeometry(left, top, width, height);
    edit->setUpperCase(true);
    edit->setDataSource(source);
    edit->setDataField(field);
    return edit;
}

void centreOnMainWindow(QWidget& form) {
    QWidget* main = form.parentWidget();
    if (!main) {
        return;
    }
    main = main->window();
    while (main->parentWidget()) {
        main = main->parentWidget()->window();
    }
    // Both rectangles without their frames: the window manager adds the
    // title bar around the client area it is given.
    QRect client(QPoint(), form.size());
    client.moveCenter(main->mapToGlobal(main->rect().center()));
    // The main window's buttons stay in sight: the form, with its title
    // bar, starts below them.
    if (const QWidget* buttons =
            main->findChild<QWidget*>(QStringLiteral("pnlTopo"), Qt::FindDirectChildrenOnly)) {
        const int below = buttons->mapToGlobal(QPoint(0, buttons->height())).y() + TitleBar;
        if (client.top() < below) {
            client.moveTop(below);
        }
    }
    form.setGeometry(client);
}

} // namespace folio::client::layout
