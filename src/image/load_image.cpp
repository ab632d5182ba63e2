#include "image/load_image.h"

#include <string>

#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "platform/messages.h"
#include "platform/picture_surface.h"

namespace tessary {
namespace {

// Steps 2 to 10 of a load; any failure is thrown.
void ShowAndRead(WorkingState& state, JobFields& fields, PictureSurface& surface, EventPass& events,
                 const std::string& path) {
  surface.Clear();
  state.DeepColorMatrix.Clear();
  surface.KeepDeepColors(state.PreciseHeights);
  surface.SetTransparency(state.TransparentAs);
  surface.SetPicture(path);
  state.ImageHeight = surface.InnerHeight();
  state.ImageWidth = surface.InnerWidth();
  surface.Repaint();
  surface.FitWindow();
  fields.SetSizeLabels(std::to_string(state.ImageWidth), std::to_string(state.ImageHeight));
  events.Run();
  if (state.ImageWidth < 1 || state.ImageHeight < 1) throw PictureError("the picture has no pixels");
  // Let go of the old matrix first, so the old and the new never have to
  // fit in memory side by side.
  state.ColorMatrix.Clear();
  state.ColorMatrix.Resize(state.ImageWidth - 1, state.ImageHeight - 1);
  surface.ReadColors(state.ColorMatrix.Data(), state.ImageWidth, state.ImageHeight);
  if (state.PreciseHeights) {
    state.DeepColorMatrix.Resize(state.ImageWidth - 1, state.ImageHeight - 1);
    if (!surface.ReadDeepColors(state.DeepColorMatrix.Data(), state.ImageWidth, state.ImageHeight))
      state.DeepColorMatrix.Clear();
  }
  surface.Repaint();
}

// A cause as a sentence of its own: its first letter a capital, a full stop
// at its end.
std::string Sentence(std::string cause) {
  if (!cause.empty() && cause[0] >= 'a' && cause[0] <= 'z')
    cause[0] = static_cast<char>(cause[0] - 'a' + 'A');
  if (!cause.empty() && cause.back() != '.') cause += '.';
  return cause;
}

}  // namespace

void LoadImage(WorkingState& state, JobFields& fields, PictureSurface& surface, MessageSink& messages,
               EventPass& events) {
  const std::string path = fields.PicName();
  if (path.empty()) {
    messages.Show(kNoPictureMessage);
    return;
  }
  // From here until the matrix is complete no picture counts as loaded: a
  // command that slips in through the event pass refuses rather than
  // sampling a matrix that does not match ImageWidth and ImageHeight.
  state.ImageLoaded = false;
  bool failed = false;
  Message failure = kLoadFailedMessage;
  try {
    ShowAndRead(state, fields, surface, events, path);
  } catch (const PictureTooLarge&) {
    // The one failure that says more: no memory would make it load.
    failed = true;
    failure = kBmpTooLargeMessage;
  } catch (const PictureError& error) {
    failed = true;
    failure.detail = Sentence(error.what());
  } catch (...) {
    failed = true;
  }
  if (failed) {
    // The state is made safe before the box goes up, since the box lets
    // window events run while it waits.
    state.DeepColorMatrix.Clear();
    try {
      state.ColorMatrix.Resize(0, 0);
    } catch (...) {
      state.ColorMatrix.Clear();
    }
    messages.Show(failure);
    return;
  }
  state.ImageLoaded = true;
  messages.Show(kMatrixCreatedMessage);
}

}  // namespace tessary
