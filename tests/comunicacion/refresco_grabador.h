// A recorder of the panel's refresh routines for tests of code without Qt:
// grabar_refrescos fills the store's refresh table so that each call is
// appended to a list, in order.
#pragma once

#include <string>
#include <vector>

// Fills the refresh table with the recorder and empties the list.
void grabar_refrescos();
std::vector<std::string>& refrescos_llamados();
