#pragma once
// Collision algorithms that skip a pair's narrow phase step when it could change nothing, and
// otherwise run Bullet's own algorithm unchanged: the contacts are the ones Bullet makes.
//
// A body's compound of convex shapes against a grid mesh (a bike over the road): Bullet's compound
// step costs a couple of thousand instructions per pair even when every child is clear of the
// mesh. It is skipped when no child holds a contact point, every child algorithm exists and
// stays, and no mesh triangle's own box meets any child's query box. The same against a terrain
// (a bike beside the road, or over it): skipped while every child's query box lies above all the
// ground under it. The boxes compared are grown by far more than the rounding by which they can
// differ from Bullet's own.
//
// (Two compounds, bikes side by side, gain nothing from the same treatment: in a race their pairs
// in the broadphase almost always hold a child manifold already.)
#include <btBulletCollisionCommon.h>

namespace platform {

// Registers the algorithms on `dispatcher` (in both orders of a pair).
void RegisterContactShortcuts(btCollisionDispatcher& dispatcher);

}  // namespace platform
