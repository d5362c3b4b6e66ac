#include "ui/theme_dialog.h"

#include "app/settings.h"
#include "ui/form_fit.h"
#include "ui/skin_setup.h"
#include "ui_theme_dialog.h"

#include <QSlider>

ThemeDialog::ThemeDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_ui(std::make_unique<Ui::ThemeDialog>())
{
    m_ui->setupUi(this);
    StretchForm(this, StretchNeeded(this));
    setFixedSize(size());
    m_sliderHue = m_ui->m_sliderHue;
    m_sliderSat = m_ui->m_sliderSat;
    OnInitDialog();
}

ThemeDialog::~ThemeDialog() = default;

void ThemeDialog::OnInitDialog()
{
    // A stored value outside the range shows at the nearest end; the setting itself stays as it
    // is until the user moves that slider, hence the connections come after the positions.
    m_sliderHue->setRange(0, 359);
    m_sliderHue->setValue(g_settings.HUE.load());
    m_sliderSat->setRange(84, 200);
    m_sliderSat->setValue(g_settings.Satu.load());

    // valueChanged comes while dragging too, so the skin follows the thumb.
    connect(m_sliderHue, &QSlider::valueChanged, this, [this] { OnSliderMoved(m_sliderHue); });
    connect(m_sliderSat, &QSlider::valueChanged, this, [this] { OnSliderMoved(m_sliderSat); });
    m_sliderHue->setFocus();
}

void ThemeDialog::OnSliderMoved(QSlider* slider)
{
    if (slider == m_sliderHue)
        g_settings.HUE = m_sliderHue->value();
    else if (slider == m_sliderSat)
        g_settings.Satu = m_sliderSat->value();
    else
        return;
    SetSkinColours(static_cast<double>(g_settings.HUE.load()), SaturationOffsetFromSatu(g_settings.Satu.load()));
    RepaintSkinnedWindows(this);
}
