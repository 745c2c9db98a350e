#pragma once
// KIVOT.CFG as readable text, for scripted set-up and for keeping a configuration in version
// control: `kivotcfg --export` writes it, `kivotcfg --import` and the demo read it. One setting a
// line, every field of the record by its name:
//
//   # a comment (a line whose first non-blank character is #)
//   sysop_name      = Sam Sysop
//   semaphore_path  = /srv/bbs/sem/
//   node_count      = 7
//   color_line      = 15
//   status_text[1]  = "  Browsing The Menus"
//   reserved        = 00 1F ...  (the 204 unused bytes in hex; zeros at the end left out)
//
// Texts are UTF-8 here and CP437 in the record. A text in double quotes keeps blanks at its ends
// and may hold \" \\ and \xHH (a byte by its number); without quotes the blanks around it do not
// count. A new text takes printable characters only, as the editor's fields do: no control code
// (0 to 31, 127), however written; export writes one that a record holds as \xHH, and importing
// it back over that record keeps it.
// Numbers and colour codes are whole numbers from 0 to 255 (a colour code is background x 16 +
// foreground). A setting the text leaves out keeps its value.

#include <string>
#include <string_view>

#include "editor/text_line_error.h"
#include "formats/config_record.h"

namespace kivot::editor {

// The whole record as text; imported over any record it gives this record back byte for byte,
// except for the bytes behind a counted text's length, which are in no setting: they are kept from
// the record the text is imported over (so over the record itself it is exact). A text holding a
// control code comes back only over a record that holds it already.
std::string exportConfigText(const ConfigRecord& record);

// The record `base` with every setting of the text applied. A field whose value the text repeats
// keeps its bytes as they are (also behind the counted length). Throws TextLineError for the first
// line it cannot take.
ConfigRecord importConfigText(std::string_view text, const ConfigRecord& base);

}  // namespace kivot::editor
