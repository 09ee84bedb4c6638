// Property actions and control effects: the frame arithmetic as tables, the
// binding of action groups to a control, starting them in a real window,
// frames driven by a fake timer, and the effect texts.
#include "StillTimer.h"
#include "UiHarness.h"
#include "core/effects/ActionValues.h"
#include "core/effects/EffectSpooler.h"
#include "core/manager/UITimer.h"

#include <gtest/gtest.h>

#include <string>

using namespace UiLib;
using namespace uiharness;

namespace {

// StepInt moves by a fixed per-frame step, which is (end - start) / frames truncated, times the
// frame number. The last frame returns the end exactly. Example: 25 / 10 gives a step of 2, so
// frame 9 is 18 and frame 10 jumps to 25. Going down, (0 - 25) / 10 gives -2, so frame 3 is 25 - 6
// = 19.
TEST(ActionValues, IntegerStepsAreTruncatedAndTheLastFrameIsTheEnd) {
    const INT32 expected[] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 25};
    for (int frame = 0; frame <= 10; ++frame)
        EXPECT_EQ(ActionValues::StepInt(0, 25, frame, 10), expected[frame]) << frame;
    EXPECT_EQ(ActionValues::StepInt(25, 0, 3, 10), 19);
    EXPECT_EQ(ActionValues::StepInt(7, 7, 4, 10), 7);
}

// Every byte of a colour takes the truncated integer step on its own. Example for 0xFF000000
// towards 0x00FFFFFF at frame 5 of 10: alpha moves by -255 / 10 = -25, times 5, to 130 = 0x82.
// Each colour byte moves by 25 × 5 to 0x7D.
TEST(ActionValues, EachColourByteAndRectangleSideMovesTowardsItsOwnEnd) {
    struct Case {
        DWORD start, end;
        int frame;
        DWORD expected;
    } colours[] = {{0xFF000000, 0x00FFFFFF, 5, 0x827D7D7D},
                   {0xFF000000, 0x00FFFFFF, 10, 0x00FFFFFF},
                   {0x00FF00FF, 0xFF00FF00, 2, 0x32CD32CD},
                   {0x80808080, 0x80808080, 3, 0x80808080}};
    for (const Case& c : colours)
        EXPECT_EQ(ActionValues::StepColor(c.start, c.end, c.frame, 10), c.expected) << std::hex << c.start;

    // Each side moves independently, so left can fall while right rises. Left 100 → 0 reaches 50
    // at frame 5, and right 0 → 50 reaches 25.
    RECT rc = ActionValues::StepRect(RECT{100, 0, 0, 50}, RECT{0, 100, 50, 0}, 5, 10);
    EXPECT_TRUE(RectIs(rc, RECT{50, 50, 25, 25}));
    SIZE size = ActionValues::StepSize(SIZE{10, 0}, SIZE{0, 10}, 5, 10);
    EXPECT_EQ(size.cx, 5);
    EXPECT_EQ(size.cy, 5);
}

// FrameCount divides the first value by the interval, so 100 / 10 gives 10. A zero interval and a
// span shorter than one interval both still give one frame. FrameAt is elapsed / interval, so 30 /
// 10 gives frame 3.
TEST(ActionValues, AZeroIntervalIsOneFrameNotADivision) {
    EXPECT_EQ(ActionValues::FrameCount(500, 0), 1);
    EXPECT_EQ(ActionValues::FrameAt(123, 0, 1), 1);
    EXPECT_EQ(ActionValues::FrameCount(5, 10), 1);
    EXPECT_EQ(ActionValues::FrameCount(100, 10), 10);
    EXPECT_EQ(ActionValues::FrameAt(30, 10, 10), 3);
}

TEST(ActionValues, ImageValuesAreCutAroundTheirKey) {
    CUiString prefix, value, suffix;
    // The prefix keeps the key itself, the value runs up to the next quote, and the suffix starts
    // at that quote. Splitting fails when the key is absent or its value has no closing quote.
    ASSERT_TRUE(ActionValues::SplitImageValue(L"file='a.png' source='1,2,3,4' fade='9'", L"source='", prefix, value,
                                              suffix));
    EXPECT_EQ(std::wstring(prefix), L"file='a.png' source='");
    EXPECT_EQ(std::wstring(value), L"1,2,3,4");
    EXPECT_EQ(std::wstring(suffix), L"' fade='9'");
    EXPECT_FALSE(ActionValues::SplitImageValue(L"file='a.png'", L"dest='", prefix, value, suffix));
    EXPECT_FALSE(ActionValues::SplitImageValue(L"dest='1,2", L"dest='", prefix, value, suffix));
}

// A window whose manager holds a few action groups.
struct ActionWindow {
    HarnessWindow window{200, 150};
    // The root is handed to the window in the constructor's Show call, after every action group is
    // registered.
    CContainerUI* root = new CContainerUI;
    RecordingNotifier notifier;

    ActionWindow() {
        CPaintManagerUI& pm = window.Manager();
        // "grow" starts on a "click" notification and animates the width to 100, with 10 frames
        // over 100. The start "none" makes the run begin at the control's current width, as the
        // frame table in the timer test expects.
        pm.AddActionGroupNotify(L"grow", L"click", 10, 100, false, false, false);
        pm.AddPropertyAction(L"grow", L"width", L"int", L"none", L"100", 10, 100, false, false, false);
        // This group is started by a mouse-enter event rather than by a notification.
        pm.AddActionGroupEvent(L"tint", UIEVENT_MOUSEENTER, 10, 100, false, false, false);
        pm.AddPropertyAction(L"tint", L"bkcolor", L"color", L"#FF000000", L"#00FFFFFF", 10, 100, false, false,
                             false);
        // An empty notification type leaves this group with nothing that can start it.
        pm.AddActionGroupNotify(L"mute", L"", 10, 100, false, false, false);
        pm.AddPropertyAction(L"mute", L"width", L"int", L"0", L"5", 10, 100, false, false, false);
        // A zero interval makes this group a single frame that goes straight to the end value.
        pm.AddActionGroupNotify(L"slide", L"click", 0, 100, false, false, false);
        pm.AddPropertyAction(L"slide", L"bkimage", L"image.source", L"0,0,10,10", L"0,0,20,20", 0, 100, false,
                             false, false);
        // The notifier is added before Show so that notifications from the first paint are
        // recorded too.
        pm.AddNotifier(&notifier);
        window.Show(root);
    }
    // Settling after the add lays the control out before the test sends it events or
    // notifications.
    CControlUI* Add(const wchar_t* attributes) {
        CControlUI* control = AddFloating<CControlUI>(root, attributes);
        window.Settle();
        return control;
    }
    // Each group here holds exactly one property, so entry 0 is the one that animates.
    tagTProperty* Property(const wchar_t* group) {
        return static_cast<tagTProperty*>(window.Manager().GetActionGroup(group)->aProperties.GetAt(0));
    }
    TEventUI Event(CControlUI* control, int type) {
        TEventUI event = {};
        event.Type = type;
        event.pSender = control;
        return event;
    }
};

TEST(PropertyActions, BindingSkipsEmptyNamesUnknownGroupsAndUnstartableOnes) {
    ActionWindow w;
    CControlUI* control = w.Add(L"pos=\"0,0,40,20\" width=\"40\"");
    // Empty names between the bars and the unknown "nosuch" are skipped. "mute" is bound but can
    // never start.
    control->SetAction(L"||grow||tint|nosuch|mute|");
    // The notify group starts on its notification, and the window's notifier still gets it.
    w.window.Manager().SendNotify(control, L"click");
    EXPECT_EQ(w.notifier.Count(L"click"), 1);
    ASSERT_NE(control->GetRunningActionName(), nullptr);
    EXPECT_EQ(std::wstring(control->GetRunningActionName()), L"grow");
    // Another event type does not start the event group; its own type does.
    TEventUI move = w.Event(control, UIEVENT_MOUSEMOVE);
    control->Event(move);
    EXPECT_EQ(std::wstring(control->GetRunningActionName()), L"grow");
    TEventUI enter = w.Event(control, UIEVENT_MOUSEENTER);
    // A started group replaces the running one, so the name switches to "tint".
    control->Event(enter);
    EXPECT_EQ(std::wstring(control->GetRunningActionName()), L"tint");
    // "mute" has no notification type: no notification starts it.
    w.window.Manager().SendNotify(control, L"");
    EXPECT_EQ(std::wstring(control->GetRunningActionName()), L"tint");
}

TEST(PropertyActions, FramesFollowTheTimerAndEachControlKeepsItsOwnRun) {
    ActionWindow w;
    CControlUI* narrow = w.Add(L"pos=\"0,0,10,20\" width=\"10\"");
    CControlUI* wide = w.Add(L"pos=\"0,30,50,50\" width=\"50\"");
    narrow->SetAction(L"grow");
    wide->SetAction(L"grow");
    w.window.Manager().SendNotify(narrow, L"click");
    w.window.Manager().SendNotify(wide, L"click");
    tagTProperty* width = w.Property(L"grow");
    // The timer's elapsed time is set by hand for each row, so the frames come from the table and
    // never from the clock.
    StillTimer timer(10, 100);
    struct Step {
        int elapsed;
        int narrow, wide;
    } steps[] = {{10, 19, 55}, {50, 55, 75}, {90, 91, 95}, {100, 100, 100}};
    for (const Step& s : steps) {
        timer.current = s.elapsed;
        // Both controls share one property object, yet each one keeps its own start width.
        narrow->OnPropertyActionTimer(&timer, width);
        wide->OnPropertyActionTimer(&timer, width);
        EXPECT_EQ(narrow->GetFixedWidth(), s.narrow) << s.elapsed;
        EXPECT_EQ(wide->GetFixedWidth(), s.wide) << s.elapsed;
    }
}

TEST(PropertyActions, ColoursAndImageStringsAnimate) {
    ActionWindow w;
    CControlUI* control =
        w.Add(L"pos=\"0,0,40,20\" bkimage=\"file='none.png' source='0,0,10,10' corner='1,1,1,1'\"");
    control->SetAction(L"tint");
    TEventUI enter = w.Event(control, UIEVENT_MOUSEENTER);
    control->Event(enter);
    StillTimer timer(10, 100);
    timer.current = 50;
    // The group timer applies every property of the group. Elapsed 50 is frame 5, which gives the
    // same colour as the StepColor table.
    control->OnGroupActionTimer(&timer, w.window.Manager().GetActionGroup(L"tint"));
    EXPECT_EQ(control->GetBkColor(), 0x827D7D7Du);

    control->SetAction(L"slide");
    w.window.Manager().SendNotify(control, L"click");
    StillTimer instant(0, 100);  // no interval: one frame, straight to the end
    // Only the text between source=' and its closing quote is replaced. The file and corner parts
    // stay as they were.
    control->OnPropertyActionTimer(&instant, w.Property(L"slide"));
    EXPECT_EQ(std::wstring(control->GetBkImage()), L"file='none.png' source='0,0,20,20' corner='1,1,1,1'");

    // A string without the key is left alone.
    CControlUI* plain = w.Add(L"pos=\"0,30,40,50\" bkimage=\"plain.png\"");
    plain->SetAction(L"slide");
    w.window.Manager().SendNotify(plain, L"click");
    plain->OnPropertyActionTimer(&instant, w.Property(L"slide"));
    EXPECT_EQ(std::wstring(plain->GetBkImage()), L"plain.png");
}

TEST(ControlEffects, EffectTextsReadPairsOneBlankApart) {
    struct Case {
        const wchar_t* text;
        int zoom, offsetX, offsetY, alpha, needTimer;
        DWORD filling;
    } cases[] = {
        {L"zoom='3' alpha='-40'", 3, 0, 0, -40, 350, 0x00FFFFFF},
        {L"zoom='3',alpha='-40'", 3, 0, 0, -255, 350, 0x00FFFFFF},
        {L"  offsetx = '7' offsety='-2' needtimer='90' fillingbk='#FF102030'", -1, 7, -2, -255, 90, 0xFF102030},
        {L"offset='20' anim='left2right'", 0, -20, 0, 255, 350, 0x00FFFFFF},
        {L"anim='bottom2top' offset='-15'", 0, 0, 15, 255, 350, 0x00FFFFFF},
        {L"anim='zoom-'", -1, 0, 0, -255, 350, 0x00FFFFFF},
        {L"zoom='0' anim='zoom+'", 1, 0, 0, 255, 350, 0x00FFFFFF},
        {L"zoom='2' alpha", 2, 0, 0, -255, 350, 0x00FFFFFF},
    };
    // Pairs are separated by blanks, so the comma-joined second pair is not read and alpha keeps
    // its default of -255. Blanks around '=' are accepted. The anim value sets zoom and alpha and
    // turns the signed offset into an axis offset: left2right with 20 gives x = -20, and
    // bottom2top with -15 gives y = 15.
    for (const Case& c : cases) {
        CControlUI control;
        TEffectAge record;
        control.SetEffectsStyle(c.text, &record);
        // The record is enabled for every text in the table, even one whose last key has no value.
        EXPECT_TRUE(record.m_bEnableEffect) << c.text;
        EXPECT_EQ(record.m_iZoom, c.zoom) << c.text;
        EXPECT_EQ(record.m_iOffectX, c.offsetX) << c.text;
        EXPECT_EQ(record.m_iOffectY, c.offsetY) << c.text;
        EXPECT_EQ(record.m_iAlpha, c.alpha) << c.text;
        EXPECT_EQ(record.m_iNeedTimer, c.needTimer) << c.text;
        EXPECT_EQ(record.m_dFillingBK, c.filling) << c.text;
    }
}

TEST(ControlEffects, NamedStylesComeFromTheManagerAndTriggeringNeedsTheFlag) {
    ActionWindow w;
    // The style is registered under a name, and SetEffectsStyle looks the name up to get its
    // effect text.
    w.window.Manager().AddEffectsStyle(L"fly", L"anim='right2left' offset='30' needtimer='250'");
    CControlUI* control = w.Add(L"pos=\"10,10,60,40\"");
    control->SetEffectsStyle(L"fly");
    EXPECT_EQ(std::wstring(control->GetEffectStyle()), L"anim='right2left' offset='30' needtimer='250'");
    // right2left keeps the offset positive, the opposite sign of left2right in the table above.
    EXPECT_EQ(control->GetEffectsOffectX(), 30);

    control->TriggerEffects();  // the anim-effects flag is off
    EXPECT_EQ(CEffectSpooler::Instance().JobCount(), 0);
    control->SetAnimEffects(true);
    // The mouse-in record was never given a style, so triggering it queues nothing even with the
    // flag on.
    control->TriggerEffects(control->GetMouseInEffect());  // this record was never enabled
    EXPECT_EQ(CEffectSpooler::Instance().JobCount(), 0);
    control->TriggerEffects();
    // The job takes its duration from needtimer, its rectangle from the control's position, and
    // its back colour from the default filling colour.
    ASSERT_EQ(CEffectSpooler::Instance().JobCount(), 1);
    const tagEffectJob* job = CEffectSpooler::Instance().JobAt(0);
    EXPECT_EQ(job->dwDuration, 250u);
    EXPECT_EQ(job->iOffsetX, 30);
    EXPECT_EQ(job->hWnd, w.window.Hwnd());
    EXPECT_TRUE(RectIs(job->rcFrom, RECT{10, 10, 60, 40}));
    EXPECT_EQ(job->clrBack, RGB(0xFF, 0xFF, 0xFF));
    // Instance() returns one shared spooler. The zero counts earlier in this test rely on no job
    // being left over, which this cleanup keeps true for later runs.
    CEffectSpooler::Instance().CleanUp();
}

// "easyeffects" takes only the named effects into the current record; the
// explicit keys and the style applied before it are left alone.
TEST(ControlEffects, EasyEffectsReadOnlyTheNamedEffectsAndKeepTheStyle) {
    ActionWindow w;
    const wchar_t* fly = L"anim='right2left' offset='30' needtimer='250'";
    w.window.Manager().AddEffectsStyle(L"fly", fly);
    CControlUI* control = w.Add(L"pos=\"10,10,60,40\"");
    control->SetAttribute(L"effectstyle", L"fly");
    ASSERT_EQ(std::wstring(control->GetEffectStyle()), fly);

    // The explicit zoom, alpha, offset and rotation keys are ignored here. The anim zoom+ sets
    // zoom 1 and alpha 255, while needtimer and fillingbk are read.
    control->SetAttribute(L"easyeffects", L"zoom='7' alpha='9' offsetx='4' offsety='5' rotation='2.5' anim='zoom+' "
                                          L"needtimer='120' fillingbk='#FF102030'");
    EXPECT_EQ(std::wstring(control->GetEffectStyle()), fly);
    // The same record pointer is checked again after the second attribute, so the test expects it
    // to stay valid across SetAttribute.
    const TEffectAge* record = control->GetCurEffects();
    EXPECT_TRUE(record->m_bEnableEffect);
    EXPECT_EQ(record->m_iZoom, 1);
    EXPECT_EQ(record->m_iAlpha, 255);
    EXPECT_EQ(record->m_iOffectX, 30);
    EXPECT_EQ(record->m_iOffectY, 0);
    EXPECT_EQ(record->m_fRotation, 0.0f);
    EXPECT_EQ(record->m_iNeedTimer, 120);
    EXPECT_EQ(record->m_dFillingBK, 0xFF102030u);

    // A style's name is no effect text: nothing changes.
    control->SetAttribute(L"easyeffects", L"fly");
    EXPECT_EQ(std::wstring(control->GetEffectStyle()), fly);
    EXPECT_EQ(record->m_iZoom, 1);
    EXPECT_EQ(record->m_iOffectX, 30);
    EXPECT_EQ(record->m_iNeedTimer, 120);
}

}  // namespace
