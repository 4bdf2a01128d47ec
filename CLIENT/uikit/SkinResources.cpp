/*
 * Turns a picture number into the relative path of the file that holds the picture. The numbers
 * and paths sit in one read-only table built at compile time, and the lookup walks it from the top
 * until a number matches. Nothing is opened or checked here, so a path comes back whether or not
 * its file exists, and loading is left to the caller. With no state to set up, the lookup works at
 * any moment, even while other globals are still being constructed.
 */
#include "SkinResources.h"

#include <array>

namespace {

// One row of the table. It stays a plain aggregate of a number and a literal pointer, which lets
// the whole table be a compile-time constant without allocation or start-up code.
struct SkinResource {
    // Compared for equality only, so numbers may leave gaps: 696, 713 and 717 have no row and
    // count as unknown. A number must appear once, because a second row with the same one would
    // never be reached.
    unsigned id;
    // Points to a string literal, which lives as long as the program. Rows may share a path: 668
    // to 679 all name the same pressed key picture, so replacing that one file changes all twelve.
    const char* path;
};

// The array's length is deduced from the rows, so a new row needs no count, but each must spell
// out SkinResource for the deduction to work. Rows need not be sorted; 514 stands after 545. The
// order of button states differs between groups: 708 to 710 run normal, down, hover, while 886 to
// 888 run normal, hover, down. Offsets do not carry over within the dial pad either: 668 plus 24
// is 692, a key at rest, but 672 plus 24 is 696, which has no row. Check a group's rows before
// computing a number from a base.
constexpr std::array kSkinResources = {
    // The call-message windows' background.
    SkinResource{287, "skins/call/back.bmp"},
    SkinResource{361, "skins/list/header_back.bmp"},
    // The conference window's command pages, 16 by 16.
    SkinResource{373, "skins/room/details.ico"},
    SkinResource{387, "skins/room/kick.ico"},
    // The three-choice picture, 240 by 24: 473 + 3 * selected third + third under the mouse.
    SkinResource{473, "skins/thirds/thirds_0_0.bmp"},
    SkinResource{474, "skins/thirds/thirds_0_1.bmp"},
    SkinResource{475, "skins/thirds/thirds_0_2.bmp"},
    SkinResource{476, "skins/thirds/thirds_1_0.bmp"},
    SkinResource{477, "skins/thirds/thirds_1_1.bmp"},
    SkinResource{478, "skins/thirds/thirds_1_2.bmp"},
    SkinResource{479, "skins/thirds/thirds_2_0.bmp"},
    SkinResource{480, "skins/thirds/thirds_2_1.bmp"},
    SkinResource{481, "skins/thirds/thirds_2_2.bmp"},
    SkinResource{513, "skins/slider/thumb.bmp"},
    SkinResource{539, "skins/room/speak.ico"},
    SkinResource{540, "skins/room/screen.ico"},
    SkinResource{541, "skins/room/whiteboard.ico"},
    SkinResource{542, "skins/room/send_audio.ico"},
    SkinResource{543, "skins/room/video.ico"},
    SkinResource{544, "skins/room/av.ico"},
    SkinResource{545, "skins/room/recv_audio.ico"},
    SkinResource{514, "skins/slider/channel.bmp"},
    // The video tile's hover toolbar: stop receiving, normal window mode, enlarge (normal, down, hover).
    SkinResource{579, "skins/videotile/normal_normal.bmp"},
    SkinResource{580, "skins/videotile/normal_down.bmp"},
    SkinResource{581, "skins/videotile/normal_hover.bmp"},
    SkinResource{585, "skins/videotile/stop_normal.bmp"},
    SkinResource{586, "skins/videotile/stop_down.bmp"},
    SkinResource{587, "skins/videotile/stop_hover.bmp"},
    SkinResource{598, "skins/room/av_setup.ico"},
    SkinResource{599, "skins/room/invite.ico"},
    // The dial pad: its background, then its keys and buttons at rest, pressed and under the mouse.
    SkinResource{667, "skins/dialpad/back.bmp"},
    SkinResource{668, "skins/dialpad/key_down.bmp"},
    SkinResource{669, "skins/dialpad/key_down.bmp"},
    SkinResource{670, "skins/dialpad/key_down.bmp"},
    SkinResource{671, "skins/dialpad/key_down.bmp"},
    SkinResource{672, "skins/dialpad/key_down.bmp"},
    SkinResource{673, "skins/dialpad/key_down.bmp"},
    SkinResource{674, "skins/dialpad/key_down.bmp"},
    SkinResource{675, "skins/dialpad/key_down.bmp"},
    SkinResource{676, "skins/dialpad/key_down.bmp"},
    SkinResource{677, "skins/dialpad/key_down.bmp"},
    SkinResource{678, "skins/dialpad/key_down.bmp"},
    SkinResource{679, "skins/dialpad/key_down.bmp"},
    SkinResource{680, "skins/dialpad/key_hover.bmp"},
    SkinResource{681, "skins/dialpad/key_hover.bmp"},
    SkinResource{682, "skins/dialpad/key_hover.bmp"},
    SkinResource{683, "skins/dialpad/key_hover.bmp"},
    SkinResource{684, "skins/dialpad/key_hover.bmp"},
    SkinResource{685, "skins/dialpad/key_hover.bmp"},
    SkinResource{686, "skins/dialpad/key_hover.bmp"},
    SkinResource{687, "skins/dialpad/key_hover.bmp"},
    SkinResource{688, "skins/dialpad/key_hover.bmp"},
    SkinResource{689, "skins/dialpad/key_hover.bmp"},
    SkinResource{690, "skins/dialpad/key_hover.bmp"},
    SkinResource{691, "skins/dialpad/key_hover.bmp"},
    SkinResource{692, "skins/dialpad/key_normal.bmp"},
    SkinResource{693, "skins/dialpad/key_normal.bmp"},
    SkinResource{694, "skins/dialpad/key_normal.bmp"},
    SkinResource{695, "skins/dialpad/key_normal.bmp"},
    SkinResource{697, "skins/dialpad/key_normal.bmp"},
    SkinResource{698, "skins/dialpad/key_normal.bmp"},
    SkinResource{699, "skins/dialpad/key_normal.bmp"},
    SkinResource{700, "skins/dialpad/key_normal.bmp"},
    SkinResource{701, "skins/dialpad/key_normal.bmp"},
    SkinResource{702, "skins/dialpad/key_normal.bmp"},
    SkinResource{703, "skins/dialpad/key_normal.bmp"},
    SkinResource{704, "skins/dialpad/key_normal.bmp"},
    SkinResource{705, "skins/dialpad/call_normal.bmp"},
    SkinResource{706, "skins/dialpad/small_normal.bmp"},
    SkinResource{707, "skins/dialpad/small_normal.bmp"},
    SkinResource{708, "skins/dialpad/close_normal.bmp"},
    SkinResource{709, "skins/dialpad/close_down.bmp"},
    SkinResource{710, "skins/dialpad/close_hover.bmp"},
    SkinResource{711, "skins/dialpad/call_down.bmp"},
    SkinResource{712, "skins/dialpad/call_hover.bmp"},
    SkinResource{714, "skins/dialpad/small_down.bmp"},
    SkinResource{715, "skins/dialpad/small_hover.bmp"},
    SkinResource{716, "skins/dialpad/small_down.bmp"},
    SkinResource{718, "skins/dialpad/small_hover.bmp"},
    SkinResource{725, "skins/videotile/zoom_normal.bmp"},
    SkinResource{726, "skins/videotile/zoom_down.bmp"},
    SkinResource{727, "skins/videotile/zoom_hover.bmp"},
    SkinResource{731, "skins/main/head_back.bmp"},
    // The chat window's web search button, at rest and pressed.
    SkinResource{746, "skins/main/chat_search_normal.bmp"},
    SkinResource{747, "skins/main/chat_search_down.bmp"},
    SkinResource{748, "skins/combo/drop_hover.bmp"},
    SkinResource{749, "skins/combo/drop_normal.bmp"},
    SkinResource{782, "skins/main/head_search.ico"},
    SkinResource{783, "skins/main/head_card.ico"},
    // The two-tab bar: first and second tab, at rest and selected, 114 by 20 with magenta ends.
    SkinResource{802, "skins/tabbar/first_normal.bmp"},
    SkinResource{803, "skins/tabbar/second_normal.bmp"},
    SkinResource{804, "skins/tabbar/first_selected.bmp"},
    SkinResource{805, "skins/tabbar/second_selected.bmp"},
    // The main window's bottom buttons: normal, hover and pressed, in that order.
    SkinResource{858, "skins/main/bottom_home_normal.bmp"},
    SkinResource{859, "skins/main/bottom_home_hover.bmp"},
    SkinResource{860, "skins/main/bottom_home_down.bmp"},
    SkinResource{861, "skins/main/bottom_find_normal.bmp"},
    SkinResource{862, "skins/main/bottom_find_hover.bmp"},
    SkinResource{863, "skins/main/bottom_find_down.bmp"},
    SkinResource{864, "skins/main/bottom_notice_normal.bmp"},
    SkinResource{865, "skins/main/bottom_notice_hover.bmp"},
    SkinResource{866, "skins/main/bottom_notice_down.bmp"},
    SkinResource{867, "skins/main/bottom_meeting_normal.bmp"},
    SkinResource{868, "skins/main/bottom_meeting_hover.bmp"},
    SkinResource{869, "skins/main/bottom_meeting_down.bmp"},
    SkinResource{870, "skins/main/bottom_menu_normal.bmp"},
    SkinResource{871, "skins/main/bottom_menu_hover.bmp"},
    SkinResource{872, "skins/main/bottom_menu_down.bmp"},
    SkinResource{873, "skins/caption/caption_band.bmp"},
    SkinResource{874, "skins/caption/max_normal.bmp"},
    SkinResource{875, "skins/caption/max_down.bmp"},
    SkinResource{876, "skins/caption/max_hover.bmp"},
    SkinResource{877, "skins/caption/min_normal.bmp"},
    SkinResource{878, "skins/caption/min_down.bmp"},
    SkinResource{879, "skins/caption/min_hover.bmp"},
    SkinResource{880, "skins/caption/restore_normal.bmp"},
    SkinResource{881, "skins/caption/restore_down.bmp"},
    SkinResource{882, "skins/caption/restore_hover.bmp"},
    SkinResource{883, "skins/caption/close_normal.bmp"},
    SkinResource{884, "skins/caption/close_down.bmp"},
    SkinResource{885, "skins/caption/close_hover.bmp"},
    SkinResource{886, "skins/card/close_normal.bmp"},
    SkinResource{887, "skins/card/close_hover.bmp"},
    SkinResource{888, "skins/card/close_down.bmp"},
    SkinResource{889, "skins/label/link_arrow.bmp"},
    SkinResource{890, "skins/card/strip.bmp"},
};

} // namespace

// The returned pointer belongs to the table and must not be freed or written through. A caller has
// to test it for null before building a file name, since a number computed from a base and a state
// can fall into a gap.
const char* SkinResourcePath(unsigned id)
{
    // A linear scan, because the rows are not in ascending order; a binary search would first need
    // them sorted. For 478 it passes the rows before it and returns the thirds_1_2 picture, which
    // is 473 + 3 * 1 + 2.
    for (const SkinResource& r : kSkinResources) {
        if (r.id == id)
            return r.path;
    }
    // Reached after every row has been compared, so zero and numbers beyond 890 end here as well.
    return nullptr;
}
