#include "tests/sim/program_fixture.h"
