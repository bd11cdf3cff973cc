#pragma once
// Marks the object that holds every checkpoint of a level (the race manager's checkpointContainer).
#include "platform/object.h"

class CheckpointContainer : public platform::Component {};
