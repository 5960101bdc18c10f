/*
 * Defines the globals ImpedanceQc and QcServices, without explicit initial values.
 */
#include "impedance/line_hooks.h"

ImpedanceQcFlags ImpedanceQc;
QcServiceHooks QcServices;
