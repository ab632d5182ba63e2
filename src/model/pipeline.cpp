/*
 * Tests the ImageLoaded flag rather than the picture's sizes, and shows the message itself, so a
 * caller need only stop.
 */
#include "model/pipeline.h"

#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/messages.h"

namespace tessary {

bool RequireImage(const WorkingState& state, MessageSink& messages) {
  if (state.ImageLoaded) return true;
  messages.Show(kNoImageMessage);
  return false;
}

}  // namespace tessary
