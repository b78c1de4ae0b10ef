// The sheet of the personal and business editor: its title, the caption and marks of the step,
// a pager with the three steps' pages, and "Back" with "Next" or "Save Changes". Its values
// live in a `PersonalEditorState`; the pickers open over it.
#pragma once

#include <QWidget>

class PersonalEditorState;
class QLabel;
class QVariantAnimation;
class RavevidiAccountPageState;
class VelkaroButton;
class VelkaroText;
class VelkaroTextField;

class PersonalEditorSheet final : public QWidget {
    Q_OBJECT

public:
    // The editor of `page`'s profile as it stands now.
    explicit PersonalEditorSheet(RavevidiAccountPageState *page, QWidget *parent = nullptr);

    PersonalEditorState *editor() const { return m_editor; }
    // The main button: "Next", or "Save Changes" on the last step.
    VelkaroButton *mainButton() const { return m_main; }
    VelkaroButton *backButton() const { return m_back; }
    // The height the sheet may take; its pages scroll within what is left of it.
    void setSheetHeight(qreal height);
    // The page of `step` in the pager.
    QWidget *stepPage(int step) const;

signals:
    // The update succeeded: the owner closes the sheet and confirms it.
    void saved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPersonalPage();
    QWidget *buildBusinessPage();
    QWidget *buildVisibilityPage();
    // A labelled field card bound to `value` (a working value of the editor).
    QWidget *field(QWidget *page, const QString &name, const QString &label, QString *value, int keyboard,
                   VelkaroTextField **input = nullptr);
    void refresh();
    void slideTo(int step);
    void placePages(double position);

    PersonalEditorState *m_editor;
    VelkaroText *m_caption;
    QWidget *m_marks;
    QWidget *m_viewport;
    QList<QWidget *> m_pages;
    double m_position = 0;
    QVariantAnimation *m_slide = nullptr;
    VelkaroButton *m_back;
    VelkaroButton *m_main;
    VelkaroText *m_error;
    VelkaroTextField *m_birthdate = nullptr;
    VelkaroButton *m_dialCode = nullptr;
    VelkaroText *m_country = nullptr;
    VelkaroText *m_size = nullptr;
    int m_shownStep = 0;
};
