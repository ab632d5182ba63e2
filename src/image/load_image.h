#pragma once

namespace tessary {

struct WorkingState;
class JobFields;
class PictureSurface;
class MessageSink;
class EventPass;

// "Load image and Matrix": shows the picture named by lbl_picname on the
// surface, records its size and fills ColorMatrix. On any failure shows
// "ERROR! Problem Loading image!", leaves a single black element in
// ColorMatrix and clears ImageLoaded.
void LoadImage(WorkingState& state, JobFields& fields, PictureSurface& surface, MessageSink& messages,
               EventPass& events);

}  // namespace tessary
