// Meshes as three.js reads them: the JSON object format ObjectLoader parses, one child mesh
// per group (named by its label, else "group N") with its own material.
#pragma once

#include <string>

#include "sim/mesh.h"

namespace vantor::serve {

std::string MeshJson(const sim::Mesh &mesh);

} // namespace vantor::serve
