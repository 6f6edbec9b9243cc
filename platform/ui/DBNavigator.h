#pragma once

#include "platform/ui/DataSource.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>

class QToolButton;

namespace folio::ui {

enum class NavigatorButton {
    First,
    Prior,
    Next,
    Last,
    Insert,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh
};

// A row of buttons that move through and edit the records of its data
// source's dataset: first, prior, next, last, insert, delete, edit, post,
// cancel and refresh, each shown or hidden; the shown ones share the width.
//
// While the source is not active every button is disabled. Otherwise first
// and prior are enabled away from the beginning, next and last away from the
// end, delete on a non-empty dataset, insert always, edit while browsing,
// post and cancel while editing, refresh while browsing. Delete asks the
// platform's confirmation first (unless told not to). An action that fails
// is shown in the default error box. The buttons never take the focus, so
// the control being typed into keeps it.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DBNavigator(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    void setVisibleButtons(const QList<NavigatorButton>& buttons);
    QList<NavigatorButton> visibleButtons() const;
    void setConfirmDelete(bool confirm) { confirmDelete_ = confirm; }
    bool confirmDelete() const { return confirmDelete_; }

    QToolButton* button(NavigatorButton which) const;
    // What a click on the button does.
    void click(NavigatorButton which);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateButtons();
    void layoutButtons();

    QPointer<DataSource> source_;
    std::array<QToolButton*, 10> buttons_{};
    bool confirmDelete_ = true;
};

} // namespace folio::ui
