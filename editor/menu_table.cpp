#include "editor/menu_table.h"

#include <array>

namespace kivot::editor {

namespace {

constexpr MenuEntry kSystemEntries[] = {
    {" SysOp Name ", "System Operator's Name", Action::TextField, Field::SysopName, " SysOp Name ",
     "The System Operator's Name.", 35},
    {" BBS Name   ", "Name Of Bulletin Board System", Action::TextField, Field::BbsName, " BBS Name ",
     "The Name Of The BBS.", 30},
    {" DOS Shell  ", "Executes A DOS Shell", Action::DosShell},
    {" Exit       ", "Exits, Asking You To Save If Changes Were Made", Action::Exit},
};

constexpr MenuEntry kPathsEntries[] = {
    {" Semaphore ", "Full Path To Semaphore Directory", Action::TextField, Field::SemaphorePath,
     " Semaphore Directory ", "The Full Path To The Semaphore Directory.", 60},
};

constexpr MenuEntry kListingEntries[] = {
    {" Nodes      ", "Number Of Nodes On The System", Action::TextField, Field::Nodes, " Nodes ",
     "Number Of Nodes On The System.", 3, 255},
    {" Top        ", "Which Line To Begin Displaying List After Header", Action::TextField, Field::Top, " Top ",
     "The Line Where The Header File Ends And The Listing Starts.", 3, 255},
    {" Browsing   ", "Status To Display When User Is Browsing", Action::TextField, statusField(1), " Browsing ",
     "Status While 'Browsing'", 70},
    {" Transfer   ", "Status To Display When User Is Doing A File Transfer", Action::TextField, statusField(2),
     " Transfer ", "Status While 'Tansfer'", 70},
    {" Msg Base   ", "Status To Display When User Is In The Message Base", Action::TextField, statusField(3),
     " Msg Base ", "Status While 'Msg Base'", 70},
    {" Door       ", "Status To Display When User Is In A Door", Action::TextField, statusField(4), " Door ",
     "Status While 'Door'", 70},
    {" SysOp Chat ", "Status To Display When User Is Chatting With The SysOp", Action::TextField, statusField(5),
     " SysOp Chat ", "Status While 'SysOp Chat'", 70},
    {" Quest      ", "Status To Display When User Is Answering A Questionnaire", Action::TextField, statusField(6),
     " Questionnaire ", "Status While 'Questionnaire'", 70},
    {" RTC        ", "Status To Display When User Is In RA's Real-Time Conference", Action::TextField, statusField(7),
     " RTC ", "Status While 'Real-Time Conference'", 70},
    {" New-User   ", "Status To Display When Someone Is Logging On As A New-User", Action::TextField, statusField(8),
     " New-User ", "Status While 'New-User'", 70},
};

constexpr MenuEntry colourEntry(std::string_view label, std::string_view help, ConfigColour c, std::string_view title) {
  return {label, help, Action::ColourPicker, colourField(c), title};
}

constexpr MenuEntry kColourEntries[] = {
    colourEntry(" Line      ", "Color Of Line/Node Number", ConfigColour::Line, " Line "),
    colourEntry(" Name      ", "Color Of User's Name", ConfigColour::Name, " Name "),
    colourEntry(" Baud      ", "Color Of User's BaudRate", ConfigColour::Baud, " Baud "),
    colourEntry(" Location  ", "Color Of User's Location", ConfigColour::Location, " Location "),
    colourEntry(" Status    ", "Color Of User's Current Status", ConfigColour::Status, " Status "),
    colourEntry(" Prompt    ", "Color Of Prompt", ConfigColour::Prompt, " Prompt "),
    colourEntry(" Hotkey    ", "Color Of Hotkeys In Prompt", ConfigColour::Hotkey, " Hotkey "),
    colourEntry(" Number    ", "Color Of Number When Sending Online Message", ConfigColour::Number, " Number "),
    colourEntry(" Colon     ", "Color Of Colon After Number When Sending Online Message", ConfigColour::Colon,
                " Colon "),
    colourEntry(" Page Text ", "Color Of User's Text When Writing An Online Message", ConfigColour::PageText,
                " Page Text "),
    colourEntry(" Header    ", "Color Of Other Text", ConfigColour::Header, " Header "),
};

constexpr std::array<Menu, kMenuCount> kMenus = {{
    {" System ", 3, kSystemEntries},
    {" Paths ", 19, kPathsEntries},
    {" Listing ", 33, kListingEntries},
    {" Colors ", 45, kColourEntries},
}};

}  // namespace

const Menu& menu(int m) { return kMenus.at(static_cast<std::size_t>(m - 1)); }

}  // namespace kivot::editor
