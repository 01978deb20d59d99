// The settings pane fixtures, built into this program as well.
#include "scopepane/panefixture.cpp"
#include "db/dbfixture.cpp"
