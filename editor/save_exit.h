#pragma once
// The only normal way out of the editor: decide whether anything changed, ask, save, and leave the
// screen cleared.

#include "editor/editor_state.h"
#include "platform/platform.h"

namespace kivot::editor {

// Sets the changed flag when a working value differs from its snapshot; when the flag is set asks
// "Save Changes?" (Esc counts as the default, Yes). True when the record is to be saved.
bool confirmSave(Platform& platform, EditorState& state);

// Packs the working values into the record buffer, writes KIVOT.CFG (913 bytes; throws
// files::DosError) and shows the "Saving Changes" box with its progress bar.
void saveConfig(Platform& platform, EditorState& state);

// Light grey on black, screen cleared, cursor home and visible.
void leaveScreen(TextScreen& screen);

}  // namespace kivot::editor
