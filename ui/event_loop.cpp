// The event loop of the module window: one event per pass, routed to the strip, the
// commands, the window's controls and the list; the engine gets its time in every
// poll and, while another window is in front, a pause on every pass.
#include <string.h>

#include "zp_controls.h"
#include "zp_events.h"
#include "zp_menus.h"
#include "zp_windows.h"
#include "base/diagnostics.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "journal/analyse.h"
#include "ui/colours.h"
#include "ui/commands.h"
#include "ui/event_poll.h"
#include "ui/help.h"
#include "ui/integrate_command.h"
#include "ui/item_rect.h"
#include "ui/journal_commands.h"
#include "ui/list_view.h"
#include "ui/module_window.h"
#include "ui/strip.h"

enum { kF1Message = 0x7A10, kCommandKeyBit = 0x0100 };

static Rect ResizeLimits(const RestoreContext *ctx)
{
    return Rect{kLeastHeight, ctx->minwidth, ctx->screenheight, ctx->screenwidth};
}

// A command key: the strip's menus first, then the engine's menu bar.
static int32_t CommandOfKey(RestoreContext *ctx, int16_t ch)
{
    int32_t choice = StripMenuKey(ctx->striplist, ch);
    return choice != 0 ? choice : MenuKey(ch);
}

static void KeyEvent(RestoreContext *ctx, const EventRecord *ev)
{
    if (ev->message == kF1Message)
        OpenHelp(kHelpMainWindow);
    if ((ev->modifiers & kCommandKeyBit) != 0 && ev->what == keyDown) {
        int32_t choice = CommandOfKey(ctx, (int16_t)(ev->message & charCodeMask));
        if (choice != 0 && DispatchCommand(ctx, choice))
            PostCloseRequest(ctx->window);
    }
    if (ctx->journalopen && ctx->listshown) {
        int16_t ch = (int16_t)(ev->message & charCodeMask);
        if (ch == kUpArrowChar || ch == kDownArrowChar)
            SelectAdjacent(ctx, ch == kUpArrowChar);
    }
}

// A press in the content of the module window, in local coordinates.
static void ContentPress(RestoreContext *ctx, const EventRecord *ev)
{
    Point local = ev->where;
    GlobalToLocal(&local);
    ControlRef control = nullptr;
    int16_t part = FindControl(local, ctx->window, &control);
    if (control != nullptr && control == ctx->openbutton) {
        if (TrackControl(control, local, nullptr) != 0) {
            if (ctx->journalopen)
                CloseJournal(ctx);
            else
                OpenJournal(ctx);
        }
        return;
    }
    if (control != nullptr && control == ctx->integratebutton) {
        if (TrackControl(control, local, nullptr) != 0 && ctx->journalopen && IntegrateOffered(ctx))
            IntegrateToSelection(ctx);
        return;
    }
    if (control != nullptr && control == ctx->scrollbar) {
        TrackListScrollBar(ctx, local, part);
        return;
    }
    if (local.v < kStripPressBottom) {
        int32_t choice = TrackStrip(ctx->striplist);
        if (choice != 0 && DispatchCommand(ctx, choice))
            PostCloseRequest(ctx->window);
        return;
    }
    if (local.v >= kListRowsTop) {
        Rect port;
        GetPortBounds(GetWindowPort(ctx->window), &port);
        Rect box{(int16_t)(port.bottom - kSizeBoxSide), (int16_t)(port.right - kSizeBoxSide), port.bottom, port.right};
        if (PtInRect(local, &box)) {
            Point global = local;
            LocalToGlobal(&global);
            Rect limits = ResizeLimits(ctx);
            int32_t size = GrowWindow(ctx->window, global, &limits);
            if (size != 0)
                LayOutListWindow(ctx, (int16_t)(size >> 16), (int16_t)(size & 0xFFFF), false);
        } else {
            ClickInRows(ctx, local);
        }
        return;
    }
    Rect toggle{0, 0, 0, 0};
    GetItemRect(kModuleWindow, &toggle, ctx->itemtable, kItemToggle);
    if (PtInRect(local, &toggle) && ctx->entrycount > 0)
        ToggleListPane(ctx);
}

// Whether a close request is for this window: one that names another window, or a
// window already gone, is left alone so a stale request cannot end a later run.
static bool CloseRequestIsOurs(const RestoreContext *ctx, const EventRecord *ev)
{
    return ev->message == 0 || EventWindow(ev) == ctx->window;
}

bool EventLoopPass(RestoreContext *ctx)
{
    SetPortWindowPort(ctx->window);
    bool quit = false;
    EventRecord ev;
    memset(&ev, 0, sizeof ev);
    if (PollEvent(ctx->moduleresfile, &ev)) {
        switch (ev.what) {
        case kCloseRequestEvt:
            if (CloseRequestIsOurs(ctx, &ev)) {
                DebugText("on quitte");
                quit = true;
            }
            break;
        case updateEvt:
            if (EventWindow(&ev) == ctx->window) {
                BeginUpdate(ctx->window);
                DrawModuleWindow(ctx);
                EndUpdate(ctx->window);
            }
            break;
        case keyDown:
        case autoKey:
            KeyEvent(ctx, &ev);
            break;
        case mouseDown: {
            WindowPtr w = nullptr;
            int16_t part = FindWindow(ev.where, &w);
            if (part == inMenuBar) {
                quit = DispatchCommand(ctx, MenuSelect(ev.where));
                break;
            }
            if (w != ctx->window)
                break;
            if (part == inGoAway) {
                if (TrackGoAway(w, ev.where)) {
                    quit = true;
                    PostCloseRequest(w);
                }
            } else if (part == inGrow) {
                Rect limits = ResizeLimits(ctx);
                int32_t size = GrowWindow(w, ev.where, &limits);
                if (size != 0)
                    ResizeModuleWindow(ctx, (int16_t)(size >> 16), (int16_t)(size & 0xFFFF));
            } else if (part == inDrag) {
                // The title bar is the platform's: the window moves as on any desktop.
                DragWindow(w, ev.where, nullptr);
            } else if (part == inContent) {
                ContentPress(ctx, &ev);
            }
            break;
        }
        default:
            break;
        }
    }
    if (FrontWindow() != ctx->window) {
        EngineParamBlock pb;
        EX_Pause(&pb, ctx->enginetask);
    }
    if (quit && ctx->journalopen) {
        CloseJournal(ctx);
        ctx->journalopen = false;
    }
    return !quit;
}
