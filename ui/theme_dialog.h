#pragma once

#include <QDialog>
#include <memory>

class QSlider;
namespace Ui {
class ThemeDialog;
}

// "Theme": two sliders that tint the skin while they move. Every change is written to g_settings
// and shown at once in every window; OK, Escape and the close button all keep it. Cancel puts
// back the tint the dialog opened with; Reset moves the sliders to the program's own tint.
class ThemeDialog final : public QDialog {
    Q_OBJECT

public:
    explicit ThemeDialog(QWidget* parent = nullptr);
    ~ThemeDialog() override;

    QSlider* m_sliderHue = nullptr;  // 0..359, the HUE setting
    QSlider* m_sliderSat = nullptr;  // 84..200, the Satu setting

private:
    void OnInitDialog();
    void OnSliderMoved(QSlider* slider);
    void OnCancel();
    void OnReset();

    std::unique_ptr<Ui::ThemeDialog> m_ui;
    // The settings as the dialog found them, which Cancel restores even when out of range.
    int m_openedHue = 0;
    int m_openedSatu = 0;
};
