#pragma once
// Contacts between a body's compound of convex shapes and a grid mesh (the road under a bike).
//
// Bullet's compound algorithm costs a couple of thousand instructions per pair and step even when
// every child is clear of the mesh: bounds of the whole mesh, a child tree walk, a convex-mesh
// query. This one first checks, with the same numbers Bullet would use, whether that work could
// change anything: no child holds a contact point, every child algorithm exists and stays, and
// no mesh triangle's box reaches any child's query box. Then the step is skipped; otherwise
// Bullet's own algorithm runs unchanged. Either way the contacts are the ones Bullet makes.
#include <btBulletCollisionCommon.h>

namespace platform {

// Registers the algorithm for compound-mesh pairs on `dispatcher` (both orders).
void RegisterGridMeshContacts(btCollisionDispatcher& dispatcher);

}  // namespace platform
