// The six-step product editor, shown in a sheet: the progress header, the current step's view
// (scrolling, drawn again from the variants on every redraw of the state, at the same scroll
// position), and the floating navigation bar pinned over the bottom edge.
//
// The sheet closes with the publication status once the backend took the product; the opener
// reloads its list and shows the banner. Closing the sheet any other way drops the edits.
#pragma once

#include "modules/ravevidi/products/product_editor_state.h"
#include "platform/image_picker.h"
#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_icons.h"

#include <QPointer>

class QScrollArea;
class VelkaroButton;
class VelkaroText;

class MultiStepProductModal final : public AppView {
    Q_OBJECT

public:
    explicit MultiStepProductModal(bool lightMode, VariantDrafts::Variants variants = {},
                                   std::optional<QString> publishStatus = {}, std::optional<qint64> productId = {},
                                   QWidget *parent = nullptr);

    ProductEditorState *state() const { return m_state; }
    const bool lightMode;
    // The view of the step on screen.
    QWidget *stepContent() const { return m_step; }
    VelkaroButton *previousButton() const { return m_previous; }
    VelkaroButton *mainButton() const { return m_main; }
    QString stepTitleText() const;
    QString progressText() const;

    // The sheets the steps open, over the editor.
    void _showValidationBottomSheet(const QString &title, const QString &message, VelkaroIcon icon);
    void _showCategoryBottomSheet(qsizetype variant);
    void _showImagePicker(qsizetype variant);
    void _showUnitBottomSheet(qsizetype variant);
    void _showServingSizeBottomSheet(qsizetype variant);
    void _showIncotermSheet();
    void _showTemperatureUnitBottomSheet();
    // Asked when the merchant dismisses the editor with edits: discarding closes it.
    void askBeforeDiscarding();
    QWidget *discardQuestion() const { return m_discardQuestion; }
    // Closes the picker sheet, asks the platform's picker and appends the picture.
    QCoro::Task<void> _pickImage(qint64 variantHandle, ImageSource source, QPointer<QWidget> pickerSheet = {});

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void placeNavigation();
    void showProgress(bool saving);
    struct Choice {
        QString title;
        std::optional<QString> description;
        bool chosen = false;
        std::function<void()> choose;   // runs on a tap, before the sheet closes
        std::optional<QColor> checkColour = std::nullopt;
    };
    // A sheet of choice rows under a heading; `heightShare` of the window (0: its content's height).
    void showChoices(const QString &objectName, VelkaroIcon icon, const QString &title, QList<Choice> choices,
                     double heightShare = 0);

    ProductEditorState *m_state;
    VelkaroText *m_title;
    VelkaroText *m_stepTitle;
    VelkaroText *m_percent;
    QWidget *m_bar;
    QScrollArea *m_scroll;
    QWidget *m_step = nullptr;
    QWidget *m_navigation;
    VelkaroButton *m_previous;
    VelkaroButton *m_main;
    QPointer<QWidget> m_progressSheet;
    QPointer<QWidget> m_discardQuestion;
};

// The views of the six steps, each built afresh from the editor's variants.
namespace ProductEditorSteps {
QWidget *_buildStep1Content(MultiStepProductModal &editor);
QWidget *_buildStep2Content(MultiStepProductModal &editor);
QWidget *_buildStep3Content(MultiStepProductModal &editor);
QWidget *_buildStep4Content(MultiStepProductModal &editor);
QWidget *_buildStep5Content(MultiStepProductModal &editor);
QWidget *_buildStep6Content(MultiStepProductModal &editor);
// A step's scrolling column: its blocks, then `bottomSpace` free for the navigation bar.
QWidget *stepColumn(const QList<QWidget *> &blocks, int bottomSpace = 350, int spacing = 20);
} // namespace ProductEditorSteps
