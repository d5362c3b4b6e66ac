#pragma once

#include <QDialog>

#include <memory>

class QSlider;
namespace Ui {
class ThemeDialog;
}

// "Theme": two sliders that tint the skin while they move. Every change is written to g_settings
// and shown at once in every window; OK, Escape and the close button all keep it.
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

    std::unique_ptr<Ui::ThemeDialog> m_ui;
};
