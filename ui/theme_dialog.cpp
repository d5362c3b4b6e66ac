#include "ui/theme_dialog.h"

#include <QPushButton>
#include <QSlider>

#include "app/settings.h"
#include "ui/form_fit.h"
#include "ui/skin_setup.h"
#include "ui_theme_dialog.h"

ThemeDialog::ThemeDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::ThemeDialog>()) {
    m_ui->setupUi(this);
    StretchForm(this, StretchNeeded(this));
    setFixedSize(size());
    m_sliderHue = m_ui->m_sliderHue;
    m_sliderSat = m_ui->m_sliderSat;
    OnInitDialog();
}

ThemeDialog::~ThemeDialog() = default;

void ThemeDialog::OnInitDialog() {
    // A stored value outside the range shows at the nearest end; the setting itself stays as it
    // is until the user moves that slider, hence the connections come after the positions.
    m_openedHue = g_settings.HUE.load();
    m_openedSatu = g_settings.Satu.load();
    m_sliderHue->setRange(0, 359);
    m_sliderHue->setValue(g_settings.HUE.load());
    m_sliderSat->setRange(84, 200);
    m_sliderSat->setValue(g_settings.Satu.load());

    // valueChanged comes while dragging too, so the skin follows the thumb.
    connect(m_sliderHue, &QSlider::valueChanged, this, [this] { OnSliderMoved(m_sliderHue); });
    connect(m_sliderSat, &QSlider::valueChanged, this, [this] { OnSliderMoved(m_sliderSat); });
    connect(m_ui->m_buttonCancel, &QPushButton::clicked, this, &ThemeDialog::OnCancel);
    connect(m_ui->m_buttonReset, &QPushButton::clicked, this, &ThemeDialog::OnReset);
    m_sliderHue->setFocus();
}

void ThemeDialog::OnCancel() {
    g_settings.HUE = m_openedHue;
    g_settings.Satu = m_openedSatu;
    SetSkinColours(static_cast<double>(m_openedHue), SaturationOffsetFromSatu(m_openedSatu));
    RepaintSkinnedWindows(this);
    reject();
}

void ThemeDialog::OnReset() {
    const AppSettings defaults;
    m_sliderHue->setValue(defaults.HUE.load());
    m_sliderSat->setValue(defaults.Satu.load());
    // A slider that stood there already moved nothing, yet its setting may lie out of range.
    OnSliderMoved(m_sliderHue);
    OnSliderMoved(m_sliderSat);
}

void ThemeDialog::OnSliderMoved(QSlider* slider) {
    if (slider == m_sliderHue)
        g_settings.HUE = m_sliderHue->value();
    else if (slider == m_sliderSat)
        g_settings.Satu = m_sliderSat->value();
    else
        return;
    SetSkinColours(static_cast<double>(g_settings.HUE.load()),
                   SaturationOffsetFromSatu(g_settings.Satu.load()));
    RepaintSkinnedWindows(this);
}
