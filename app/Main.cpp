// The program's entry point: JUCE's start-up with MainApplication.

#include "app/MainApplication.h"

START_JUCE_APPLICATION(morvanta::MainApplication)
