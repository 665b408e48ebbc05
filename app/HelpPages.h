#pragma once

// The fixed texts of the program: the banner printed at every start, the usage page, the page of
// examples for other machines' framings, and the page of the switches added since (-h2).
void showBanner();
void showUsage();
void showExamples();
void showMoreSwitches();
