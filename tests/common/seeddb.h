#pragma once
// The parameter database as the seed tool writes it, for tests that start the program on one.
#include <QString>

// Writes the seeded database to path (replacing what is there). The seed tool beside the test
// program runs once in a test program's life; later calls copy what it wrote. False when the
// tool failed or the copy could not be made.
bool SeedDatabase(const QString& path);
