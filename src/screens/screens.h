// The program's fixed screens.
#pragma once

namespace ravlo {

void ShowTitleBanner();   // leaves colours 11 on 0
void ShowEditorBanner();  // leaves colours 9 on 0
void ShowHelpBox();       // clears the screen; leaves 9 on 0
void ShowHomeBox();       // clears the screen; leaves 9 on 0

}  // namespace ravlo
