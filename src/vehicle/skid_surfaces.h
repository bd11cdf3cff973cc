#pragma once
// The race scene's skid effects for a dressed (drawn) level: the surface table, the skid-mark
// mesh and the particle templates, keyed by the track's own terrain layers and physic materials.
// Asphalt takes marks and smoke; grass and sand throw up dust and take no marks. Headless races
// leave them out, so their wheels do nothing per frame.
#include "platform/object.h"
#include "track/track_builder.h"

namespace vehicle {

void AddSkidSurfaces(platform::GameObject& levelRoot, const TrackGeometry& geometry);

// A wheel of a dressed bike: its looping skid sound (silent until it slides) and its effects.
void AddWheelEffects(platform::GameObject& wheelObject);

}  // namespace vehicle
