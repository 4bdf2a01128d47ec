#pragma once

class CSkinDialog;

// The caption band and buttons of a skinned dialog: its skin folder becomes the program's caption folder and
// the caption pictures are loaded. Every skinned dialog calls it once, when it is set up; without it the
// dialog shows a plain band.
void LoadCaptionSkin(CSkinDialog& dialog);

// The program's mark as numbered skin pictures: the big window icon and the small caption icon.
inline constexpr unsigned kProgramIconBig = 348;
inline constexpr unsigned kProgramIconSmall = 736;

// The dialog's window icon and the icon in its caption band, both numbered skin pictures; a missing picture
// leaves that icon empty.
void SetDialogIcons(CSkinDialog& dialog, unsigned windowIcon, unsigned captionIcon);
