#include "menus/Hud/HudWidget.h"

#include "menus/Hud/HudWidgetState.h"

// Bodies arrive with the widget base; these keep the tree linking meanwhile.

HudWidget::HudWidget(int typeCode, HudEngine* engine) : m_typeCode(typeCode), m_engine(engine) {}
HudWidget::~HudWidget() {}
Structs::SA_State* HudWidget::SA_CreateStateData(int, DataStream&)
{
    return 0;
}
void HudWidget::SA_OnFocusGain(StateAutomat::State&, bool) {}
void HudWidget::SA_OnUpdate(StateAutomat::State&, int) {}
void HudWidget::SA_OnFocusLost(StateAutomat::State&) {}
void HudWidget::Init() {}
void HudWidget::ResolveAll() {}
void HudWidget::ResolveAnimObject() {}
void HudWidget::ResolveSize() {}
void HudWidget::Update(int) {}
void HudWidget::UpdateTouchInfo(int) {}
void HudWidget::UpdateSelf(int) {}
void HudWidget::UpdateChildren(int) {}
void HudWidget::UpdateAnim(int) {}
void HudWidget::UpdateChildInteractions(int, bool) {}
void HudWidget::UpdateStateAnim(int, bool) {}
void HudWidget::Render() {}
void HudWidget::RenderSelf() {}
void HudWidget::RenderChildren() {}
void HudWidget::PerformScripts() {}
void HudWidget::PerformScript(int) {}
void HudWidget::SetAnim(int, int) {}
bool HudWidget::TestInZone(talvek::core::position2d<float>)
{
    return false;
}
void HudWidget::OnTouchBegin() {}
void HudWidget::OnTouchMove() {}
void HudWidget::OnTouchUp() {}
void HudWidget::OnTap() {}
void HudWidget::OnFingerRelease() {}
void HudWidget::SetVisible(bool) {}
void HudWidget::Activate() {}
void HudWidget::DeActivate() {}
void HudWidget::ActiveAndShow() {}
void HudWidget::DeActiveAndHide() {}
void HudWidget::ResetAllState() {}
bool HudWidget::IsPressed()
{
    return false;
}
bool HudWidget::IsPressedOnce()
{
    return false;
}
bool HudWidget::IsClicked()
{
    return false;
}
void HudWidget::StartMove(const talvek::core::position2d<float>&, float) {}
void HudWidget::OnStartMove() {}
void HudWidget::OnEndMove() {}
void HudWidget::SaveWidgetInfo(GameSettings::SWidgetSaveInfo*) {}
void HudWidget::LoadWidgetInfo(const GameSettings::SWidgetSaveInfo*) {}
void HudWidget::UpdateWidgetMove(int) {}
void HudWidget::Load(const Structs::HudWidgetPure&) {}
void HudWidget::AddChild(HudWidget&) {}
void HudWidget::DeleteLastChild() {}
HudWidget* HudWidget::FindWidgetByName(const char*)
{
    return 0;
}
HudWidget* HudWidget::FindWidgetById(int)
{
    return 0;
}
HudWidget* HudWidget::FindWidgetByType(int)
{
    return 0;
}
HudWidget* HudWidget::FindWidgetByStrId(int)
{
    return 0;
}
void HudWidget::SetContext(const Context&) {}
HudWidget::Context HudWidget::CreateChildContext() const
{
    return {};
}
void HudWidget::RefreshChildrenContext() {}
talvek::core::position2d<float> HudWidget::GetAbsolutePosition() const
{
    return {};
}
talvek::core::position2d<float> HudWidget::GetRelativePosition() const
{
    return {};
}
void HudWidget::SetRelativePosition(const talvek::core::position2d<float>&) {}
void HudWidget::SetRelativePosition(const talvek::core::vector2d<float>&) {}
void HudWidget::SetAbsolutePosition(const talvek::core::position2d<float>&) {}
void HudWidget::SetAbsolutePosition(const talvek::core::vector2d<float>&) {}
void HudWidget::ResetRelativePosition() {}
void HudWidget::ResetChildrenRelativePosition(bool) {}
void HudWidget::SetChildrenAbsolutePosition(bool, talvek::core::position2d<float>) {}
talvek::core::position2d<float> HudWidget::GetDefaultPosition() const
{
    return {};
}
void HudWidget::SetSize(int, int) {}
void HudWidget::SetTouchDetectionZoneSize(int, int) {}
void HudWidget::SetSprite(int) {}
bool HudWidget::IsAnimOver() const
{
    return false;
}
void HudWidget::SetClip(int, float) {}
void HudWidget::createObjectAnim(int, int, int, int, bool) {}
void HudWidget::ResetState() {}
void HudWidget::SetSelected(bool) {}
void HudWidget::SetDisabled(bool) {}
void HudWidget::Pull(HudWidget*, int, int) {}
void HudWidget::DisplaceRelativeToAnchor(HudWidget*, int, int, bool) {}
void HudWidget::UpdateMoveDirction(float&, float, float) {}
void HudWidget::ResetAutomats() {}
void HudWidget::AddLifeFrame() {}
void HudWidget::SetStr(const char*) {}
void HudWidget::SetStrById(int) {}
void HudWidget::SetStrPos(int, int) {}
void HudWidget::GetStrSize(int*, int*) {}
void HudWidget::RenderButtonText() {}
void HudWidget::SetChangeWeaponButtonPos(talvek::core::position2d<float>*, int) {}
void HudWidget::DrawTouchRect(const talvek::video::SColor&) {}
void HudWidget::PrintInfo() {}
void HudWidget::ResetTouchInfo() {}
void HudWidget::RestAllTouchInfo() {}
void HudWidget::UpdateClickStatus() {}
void HudWidget::UnlockClickLock() {}
HudWidget* HudWidget::CollideTouchPoint(talvek::core::position2d<float>, bool)
{
    return 0;
}
void HudWidget::StoreTouchStartPosition() {}
bool HudWidget::HasValidTouchPoint() const
{
    return false;
}
talvek::core::position2d<float> HudWidget::GetTouchPosition() const
{
    return {};
}
talvek::core::position2d<float> HudWidget::GetTouchStart() const
{
    return {};
}
talvek::core::position2d<float> HudWidget::GetMappedTouchPosition() const
{
    return {};
}
talvek::core::vector2d<float> HudWidget::GetTouchDelta() const
{
    return {};
}
talvek::core::position2d<float> HudWidget::GetClickPosition() const
{
    return {};
}
void HudWidget::ClearTouchInfo() {}
void HudWidget::PressByKey(bool) {}
bool HudWidget::IsTutorialLocked() const
{
    return false;
}
void HudWidget::ShowRestAnim() {}
void HudWidget::KeyRulesOfTouchInfo() {}
void HudWidget::KeyRulesOfStateAnim() {}
void HudWidget::KeyNavigationOfMenus() {}
void HudWidget::CenterKeyPushBox() {}
void HudWidget::PlayClickSound() {}
void HudWidget::ShowAnimFromStart(int, int) {}
