#include "editor/VLTLookAndFeel.h"

CVLTLookAndFeel::CVLTLookAndFeel() = default;

CVLTLookAndFeel::~CVLTLookAndFeel() = default;
