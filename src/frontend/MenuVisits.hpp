#pragma once

namespace wr {

class Engine;

// Both main menus count a visit on their first frame: the counter paces the rating prompt.
// Raised through the progress store's setter, which saves at once; returns the new count.
int countMenuVisit(Engine& engine);

}  // namespace wr
