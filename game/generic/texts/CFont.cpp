#include "generic/texts/CFont.h"

#include "generic/core/Application.h"

CFont::CFont()
    : m_hilightFont(this), m_vertexColor(talvek::video::SColor::fromA8R8G8B8(0xFFFFFFFFu))
{
    // The pixel ratios are the viewport's when the font is made; the language's fonts are made
    // again when the screen changes.
    const Application* application = Application::s_instance;
    if (application && application->GetViewPortWidth() > 0 &&
        application->GetViewPortHeight() > 0) {
        m_ratioX = application->GetViewPortWidth() / float(Application::kDefaultScreenWidth);
        m_ratioY = application->GetViewPortHeight() / float(Application::kDefaultScreenHeight);
    }
    SetCharSpacing(m_charSpacing);
    SetLineSpacing(m_lineSpacing);
}

CFont::~CFont() = default;

talvek::video::SColor CFont::GetVertexColor() const
{
    talvek::video::SColor colour = m_vertexColor;
    colour.setAlpha(unsigned(GetAlpha() & 0xFF) * colour.getAlpha() / 255u);
    return colour;
}

void CFont::SetCharSpacing(int spacing)
{
    m_charSpacing = spacing;
    m_charSpacingPixels = int(spacing * m_ratioX);
}

void CFont::SetLineSpacing(int spacing)
{
    m_lineSpacing = spacing;
    m_lineSpacingPixels = int(spacing * m_ratioY);
}

void CFont::SetWrapDrawLimit(int limit)
{
    m_wrapDrawLimit = limit;
    m_wrapDrawCount = 0;
}

bool CFont::IsWrapLimited() const
{
    return m_wrapDrawLimit >= 0 && m_wrapDrawCount >= m_wrapDrawLimit;
}
