// The database fixtures of the settings tests, built into this program as well.
#include "db/dbfixture.cpp"
