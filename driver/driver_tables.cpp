#include "driver/driver_tables.h"

#include "formats/cp437.h"

namespace kivot {

namespace {
const std::string kEsc = "\x1b";
const std::string kCrLf = "\r\n";
}  // namespace

DriverTables DriverTables::doorDefaults() {
  DriverTables t;
  t.str(1) = kCrLf + kEsc + "[1;37;40m" + "SysOp breaking in for a chat:";
  t.str(2) = kEsc + "[1;37;40m" + std::string("■ ESC to End Chat Mode"_cp437) + kCrLf;
  t.str(4) = kEsc + "[1;33;40m";
  t.str(5) = kEsc + "[0;36;40m";
  t.str(6) = kEsc + "[1;37;40m" + "SysOp Chat Mode Ended." + kCrLf;
  t.str(7) = kEsc + "[1;31;40m" + "You are about to be disconnected for inactivity!";
  t.str(8) = kEsc + "[1;31;40m" + "* User Inactivity Timeout, Disconnecting *";
  t.str(14) = " Hanging Up...";
  t.str(15) = "No Carrier, Communication Lost.";
  t.str(17) = "  Returning to BBS...";
  t.str(18) = "Exceeded  ";
  t.str(19) = kCrLf + kEsc + "[1;31;40m" + "Sorry, daily time limit exceeded -- call back tomorrow." + kCrLf;
  t.str(25) = " Paused   ";
  t.str(26) = kCrLf + "The SysOp has shelled to DOS...";
  t.str(27) = "SysOp DOS Shell Function:" + kCrLf + kCrLf + "Type EXIT to return to door";
  t.str(28) = kCrLf + "The SysOp has Returned from DOS, Thanks for Waiting!";
  t.str(29) = kCrLf + kEsc + "[1;31;40m" + "WARNING -- Time remaining: 2 minutes." + kCrLf;
  t.str(36) = "Local Mode";
  t.str(37) = " min. ";

  t.num(1) = 55;    // ticks DTR is held low on hang-up
  t.num(3) = 300;   // inactivity limit, driver seconds
  t.num(4) = 18;    // ticks between the carrier-loss message and shutdown
  t.num(6) = 23;    // last row of the text window
  t.num(7) = 1;     // watch the carrier
  t.num(8) = 31;    // status bar colour, white on blue
  t.num(9) = 1;     // show the minutes left
  t.num(11) = 5;    // cursor row for the DOS shell
  t.num(12) = 1;    // Alt-X and Alt-R end the door
  t.num(13) = 120;  // time warning threshold, driver seconds
  t.num(14) = 1;    // Alt-minus and Alt-equals change the time
  t.num(17) = 1;    // status bar on
  t.num(18) = 42;   // column of the connection text
  t.num(19) = 1;    // local screen interprets AVATAR
  t.num(20) = 1;    // give up time slices while waiting
  return t;
}

}  // namespace kivot
