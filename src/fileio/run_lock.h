// Check runs in one working directory take turns, since they share its listing "abcd.efg" and
// its dialler; HELP, BBS and the editor never keep a check waiting for a sysop.
#pragma once

namespace ravlo {

// A check run's turn, held from before its first probe until the run ends: waits while another
// run holds the directory, saying so on standard error after a minute.
void TakeCheckTurn();

// The editor's probe of its settings file: waits likewise, but says so at once, since a sysop
// is looking. EndProbeTurn gives the turn back before the first question.
void TakeProbeTurn();
void EndProbeTurn();

// Whether the closing step may delete the listing: this run holds the turn, or nobody does
// (the turn is then kept until the run ends). A run that holds it deletes the listing itself.
bool MayDeleteListing();

}  // namespace ravlo
