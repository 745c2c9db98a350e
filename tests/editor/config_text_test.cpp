// KIVOT.CFG as text: export and import are each other's inverse, and a line that cannot be taken
// is refused with its number.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "editor/config_text.h"
#include "formats/counted_text.h"
#include "formats/cp437.h"

namespace kivot::editor {
namespace {

std::string sourceFile(const char* name) {
  std::ifstream in(std::string(KIVOT_SOURCE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::string demoConfigText() { return sourceFile("demo/kivot-cfg.txt"); }

// Every byte the text form must carry: texts with blanks at their ends, quotes, backslashes,
// control bytes, byte 0 and CP437 letters and boxes; colour codes above 127; odd reserved bytes;
// a length byte beyond its field and bytes behind another's length.
ConfigRecord oddRecord() {
  ConfigRecord r = ConfigRecord::defaults();
  r.setSysopName("  J\xA1rgen \"Jay\" Sysop ");
  r.setBbsName(std::string("Back\\slash\x01\x1b\x7f", 13) + std::string(1, '\0') + "\xC9\xCD\xBB");
  r.setSemaphorePath("\"/srv/bbs/sem/");
  r.setColour(ConfigColour::Header, 200);
  r.setColour(ConfigColour::Line, 0);
  r.setNodeCount(255);
  r.setTopLine(0);
  r.setStatusText(8, "");
  r.bytes()[ConfigRecord::kStatusTextOffset] = 250;        // status_text[1]: the whole area
  r.bytes()[ConfigRecord::kBbsNameOffset + 1 + 29] = 'Z';  // behind bbs_name's length
  for (std::size_t i = 0; i < ConfigRecord::kReservedSize; ++i)
    r.bytes()[ConfigRecord::kReservedOffset + i] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
  r.bytes()[ConfigRecord::kReservedOffset + ConfigRecord::kReservedSize - 1] = 0;
  return r;
}

TEST(ConfigText, ExportThenImportIsTheIdentityOnTheDemoConfiguration) {
  ConfigRecord demo = importConfigText(demoConfigText(), ConfigRecord::defaults());
  EXPECT_EQ(demo.sysopName(), "Sam Sysop");
  EXPECT_EQ(demo.nodeCount(), 7);
  std::string text = exportConfigText(demo);
  EXPECT_EQ(importConfigText(text, demo).bytes(), demo.bytes());
  EXPECT_EQ(importConfigText(text, ConfigRecord()).bytes(), demo.bytes());
  EXPECT_EQ(exportConfigText(importConfigText(text, ConfigRecord())), text);
}

TEST(ConfigText, ExportThenImportIsTheIdentityOnAnOddRecord) {
  ConfigRecord odd = oddRecord();
  std::string text = exportConfigText(odd);
  EXPECT_EQ(importConfigText(text, odd).bytes(), odd.bytes());

  // Over another record every field comes back; only the bytes behind a length are no field's.
  // (bbs_name's control codes come back only over a record that holds them already.)
  ConfigRecord other;
  other.setBbsName(odd.bbsName());
  ConfigRecord over = importConfigText(text, other);
  EXPECT_EQ(exportConfigText(over), text);
  EXPECT_EQ(over.bbsName(), odd.bbsName());
  EXPECT_EQ(over.statusText(1), odd.statusText(1));
  auto reserved = [](const ConfigRecord& r) {
    return std::vector<std::uint8_t>(r.bytes().begin() + ConfigRecord::kReservedOffset, r.bytes().end());
  };
  EXPECT_EQ(reserved(over), reserved(odd));
}

TEST(ConfigText, TheInstalledSampleIsTaken) {
  ConfigRecord sample = importConfigText(sourceFile("examples/kivot-cfg.txt"), ConfigRecord());
  EXPECT_EQ(sample.semaphorePath(), "/srv/bbs/sem/");
  EXPECT_EQ(sample.statusText(1), "Browsing The Menus");
}

TEST(ConfigText, EveryFieldIsNamed) {
  std::string text = exportConfigText(ConfigRecord::defaults());
  for (const char* name :
       {"sysop_name", "bbs_name", "semaphore_path", "node_count", "color_line", "color_name", "color_baud",
        "color_location", "color_status", "color_prompt", "color_hotkey", "color_number", "color_colon",
        "color_page_text", "color_header", "status_text[1]", "status_text[8]", "top_line", "reserved"})
    EXPECT_NE(text.find(std::string("\n") + name + " "), std::string::npos) << name;
  EXPECT_NE(text.find("status_text[8]  = New-User Logging On\n"), std::string::npos) << text;
}

TEST(ConfigText, TextsInTheirReadableForms) {
  struct Case {
    std::string_view line;
    std::string cp437;
  } cases[] = {
      {"sysop_name = Ann Sysop", "Ann Sysop"},
      {"sysop_name =    Ann Sysop  \t", "Ann Sysop"},
      {"sysop_name = \"  Ann  \"", "  Ann  "},
      {"sysop_name = J\xC3\xBCrgen \xE2\x95\x94", "J\x81rgen \xC9"},
      {"sysop_name = \"say \\\"hi\\\" \\\\ \\xC9\\x41\"", "say \"hi\" \\ \xC9"
                                                          "A"},
      {"sysop_name = \"\"", ""},
      {"sysop_name =", ""},
      {"sysop_name = # not a comment", "# not a comment"},
      {"  sysop_name=A=B", "A=B"},
  };
  for (const Case& c : cases) {
    ConfigRecord r = importConfigText(std::string(c.line) + "\r\n", ConfigRecord::defaults());
    EXPECT_EQ(r.sysopName(), c.cp437) << c.line;
  }
}

// Windows editors (Notepad) begin a UTF-8 file with a byte order mark; it belongs to no line.
TEST(ConfigText, AByteOrderMarkAtTheStartIsPassedOver) {
  ConfigRecord r =
      importConfigText("\xEF\xBB\xBFsysop_name = J\xC3\xBCrgen\r\nnode_count = 5\r\n", ConfigRecord::defaults());
  EXPECT_EQ(r.sysopName(), "J\x81rgen");
  EXPECT_EQ(r.nodeCount(), 5);
  EXPECT_THROW(importConfigText("node_count = 5\n\xEF\xBB\xBFsysop_name = A\n", ConfigRecord::defaults()),
               TextLineError);
}

TEST(ConfigText, ALeftOutOrRepeatedValueKeepsTheFieldsBytes) {
  ConfigRecord base = oddRecord();
  ConfigRecord r = importConfigText("# nothing but a comment\n\n", base);
  EXPECT_EQ(r.bytes(), base.bytes());
  // bbs_name repeated from the export: the 'Z' behind its length stays.
  std::string text = exportConfigText(base);
  std::size_t at = text.find("\nbbs_name");
  r = importConfigText(text.substr(at + 1, text.find('\n', at + 1) - at), base);
  EXPECT_EQ(r.bytes(), base.bytes());
  ConfigRecord changed = importConfigText("node_count = 3\ncolor_header = 14\n", base);
  EXPECT_EQ(changed.nodeCount(), 3);
  EXPECT_EQ(changed.colour(ConfigColour::Header), 14);
  changed.setNodeCount(255);
  changed.setColour(ConfigColour::Header, 200);
  EXPECT_EQ(changed.bytes(), base.bytes());
}

TEST(ConfigText, ABadLineIsRefusedWithItsNumber) {
  struct Case {
    std::string_view text;
    int line;
    std::string_view says;
  } cases[] = {
      {"node_count = 7\nnodes = 3\n", 2, "no setting is called \"nodes\""},
      {"# comment\n\njust words\n", 3, "expected \"name = value\""},
      {"node_count = 256\n", 1, "node_count: must be a whole number from 0 to 255, not \"256\""},
      {"top_line = -1\n", 1, "from 0 to 255"},
      {"top_line = 2.5\n", 1, "from 0 to 255"},
      {"color_line = \n", 1, "from 0 to 255"},
      {"color_line = 0x0F\n", 1, "from 0 to 255"},
      {"bbs_name = 1234567890123456789012345678901\n", 1, "is 31 characters long; it holds at most 30"},
      {"sysop_name = Euro \xE2\x82\xAC\n", 1, "(U+20AC) has no CP437 form"},
      {"sysop_name = J\xFCrgen\n", 1, "not UTF-8"},
      {"sysop_name = \"open\n", 1, "must end with \""},
      {"sysop_name = \"a\"b\"\n", 1, "is written \\\""},
      {"sysop_name = \"\\q\"\n", 1, "starts \\\", \\\\ or \\xHH"},
      {"sysop_name = \"\\x4\"\n", 1, "\\xHH"},
      {"node_count = 1\nbbs_name = X\nnode_count = 2\n", 3, "already set on line 1"},
      {"reserved = 0G\n", 1, "in hex"},
  };
  for (const Case& c : cases) {
    try {
      importConfigText(c.text, ConfigRecord::defaults());
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const TextLineError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
    }
  }
}

// A new text takes what the editor's field takes: every control code is refused with the line's
// number, whether typed into the file, escaped, or written as the glyph the PC shows for it.
TEST(ConfigText, ControlCodesInANewTextAreRefused) {
  std::vector<int> codes;
  codes.reserve(33);
  for (int c = 0; c < 32; ++c) codes.push_back(c);
  codes.push_back(127);
  const char hex[] = "0123456789ABCDEF";
  for (int code : codes) {
    const char byte = static_cast<char>(code);
    std::vector<std::string> forms = {"\"Ab\\x" + std::string{hex[code >> 4], hex[code & 15]} + "c\""};
    if (code != '\n') {
      forms.push_back("Ab" + std::string(1, byte) + "c");
      forms.push_back("\"Ab" + std::string(1, byte) + "c\"");
    }
    if (code != 0) {  // byte 0 shows as a blank
      std::string glyph;
      appendUtf8(glyph, static_cast<std::uint8_t>(code));
      forms.push_back("Ab" + glyph + "c");
    }
    for (const std::string& form : forms) {
      const std::string text = "node_count = 3\nstatus_text[2] = " + form + "\n";
      try {
        importConfigText(text, ConfigRecord::defaults());
        ADD_FAILURE() << "taken: code " << code << " as " << form;
      } catch (const TextLineError& e) {
        EXPECT_EQ(e.line(), 2) << code;
        EXPECT_EQ(std::string(e.what()), "line 2: status_text[2]: character 3 is the control code " +
                                             std::to_string(code) + "; a text takes printable characters only")
            << form;
      }
    }
  }
  // Their neighbours are taken: the blank, the tilde and the first byte above 127.
  ConfigRecord r = importConfigText("status_text[2] = \" ~\\x80\"\n", ConfigRecord::defaults());
  EXPECT_EQ(r.statusText(2), " ~\x80");
}

TEST(ConfigText, ReservedBytesInHexWithTheTrailingZerosLeftOut) {
  ConfigRecord r = importConfigText("reserved = 01 ff\n", ConfigRecord::defaults());
  EXPECT_EQ(r.bytes()[ConfigRecord::kReservedOffset], 0x01);
  EXPECT_EQ(r.bytes()[ConfigRecord::kReservedOffset + 1], 0xFF);
  EXPECT_EQ(r.bytes()[ConfigRecord::kReservedOffset + 2], 0);
  EXPECT_NE(exportConfigText(r).find("\nreserved        = 01 FF\n"), std::string::npos);
  EXPECT_NE(exportConfigText(ConfigRecord::defaults()).find("\nreserved        =\n"), std::string::npos);
  std::string tooMany = "reserved =";
  for (std::size_t i = 0; i <= ConfigRecord::kReservedSize; ++i) tooMany += " 00";
  EXPECT_THROW(importConfigText(tooMany, ConfigRecord::defaults()), TextLineError);
}

}  // namespace
}  // namespace kivot::editor
