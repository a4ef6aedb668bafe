/*
 * Starts the platform's font configuration read as the object is constructed.
 */
#include "ui/font_configuration_load.h"

#include "platform/fonts.h"

namespace korvane::ui {

FontConfigurationLoad::FontConfigurationLoad() : m_thread(platform::startFontConfigurationLoad()) {}

}  // namespace korvane::ui
