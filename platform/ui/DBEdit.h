#pragma once

#include "platform/ui/DataLink.h"
#include "platform/ui/DataSource.h"

#include <QLineEdit>
#include <QPointer>

namespace folio::ui {

// An edit box that shows and edits one field of its data source's current
// record.
//
// It shows the field's display text, and its plain text while it has the
// focus. Typing into it first puts a browsing dataset into edit through the
// data source (automatic edit); a key that would change the text is dropped
// when the dataset cannot be edited, and characters that the field does not
// take (anything but digits and signs for a whole number) are dropped. No
// control character reaches the field: a tab or line break that a paste
// brings (a run of them) becomes one blank, any other control is dropped. The
// text goes into the field when the focus leaves the box, when the dataset
// posts, and when the box is hidden in the middle of an edit (closing its
// form keeps what was typed); a text the field refuses is shown in the
// default error box and the box keeps the focus. Escape puts the field's
// text back.
//
// A text field's size is the box's maximum length: a paste or a key that
// brings more than fits puts in what fits and says so, naming the field (its
// caption) and its size, in a tooltip beside the box and in signal textCut.
// With the upper-case
// option, typed letters become capitals, each in its place (the caret stays
// after what was typed); a letter whose capital is not one Windows-1252
// character ("ß", "µ") stays as typed, so the text can still be stored. A
// read-only box shows the field and takes no typing.
class DBEdit : public QLineEdit, private DataLink {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    ~DBEdit() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    void setDataField(const QString& fieldName);
    const QString& dataField() const { return fieldName_; }
    void setUpperCase(bool upperCase) { upperCase_ = upperCase; }
    // How messages name the field: by default its name with a capital
    // first letter ("ESTADO": "Estado").
    void setCaption(const QString& caption) { caption_ = caption; }
    QString caption() const;
    bool upperCase() const { return upperCase_; }

    // The field shown, while the data source is active.
    clientdataset::Field* field() const;
    // Whether the text was changed since the field was last shown.
    bool isModified() const { return modified_; }

Q_SIGNALS:
    // What was typed or pasted did not all fit; message says so.
    void textCut(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateRecord() override;
    void focusControl(const clientdataset::Field& field) override;

    void showField();
    void fieldChanged(const clientdataset::Field* changed);
    void textTyped(const QString& text);
    // Puts the dataset into edit when it is not; false when it cannot be.
    bool beginEdit();
    // Puts the text into the field; throws when the field refuses it.
    void writeField();
    bool modifiesText(const QKeyEvent& event) const;

    QPointer<DataSource> source_;
    QString fieldName_;
    bool upperCase_ = false;
    bool modified_ = false;
    QString caption_;
};

} // namespace folio::ui
