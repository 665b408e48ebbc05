/*
 * Defines the one settings object that the whole program shares.
 */
#include "app/Settings.h"

Settings settings;
