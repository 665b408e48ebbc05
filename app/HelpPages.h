#pragma once

// The fixed texts of the program: the banner printed at every start, the usage page and the page of
// examples for other machines' framings.
void showBanner();
void showUsage();
void showExamples();
