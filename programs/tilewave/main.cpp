#include "effect/effect.h"

// Arguments are ignored: the effect has no settings.
int main(int, char**) { return effect::run_effect(); }
