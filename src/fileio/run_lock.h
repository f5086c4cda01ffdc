// Check runs in one working directory take turns, since they share its listing "abcd.efg" and
// its dialler; HELP, BBS and the editor never keep a check waiting for a sysop.
#pragma once

#include <string>

#include "platform/host_lock.h"

namespace ravlo {

// The line on standard error (after "ravlo: ") while a run waits for its turn in `directory`:
// "<directory>: waiting for another run in this directory to finish (process P of user U)",
// without the user or the whole parenthesis where the system does not tell them.
std::string WaitNoticeText(const std::string& directory, const TurnHolder& holder);

// A check run's turn, held from before its first probe until the run ends: waits while another
// run holds the directory, saying so on standard error after a minute. When no turn can be had
// at all, the run ends with the failure report of the reason.
void TakeCheckTurn();

// The editor's probe of its settings file: waits likewise, but says so at once, since a sysop
// is looking. EndProbeTurn gives the turn back before the first question.
void TakeProbeTurn();
void EndProbeTurn();

// The closing step's turn to delete the listing: true when this run holds the turn already, or
// nobody holds it and this run now takes it (and keeps it until the run ends); false while
// another run holds it, which then deletes the listing itself, or when no turn can be had.
bool TakeTurnToDeleteListing();

}  // namespace ravlo
