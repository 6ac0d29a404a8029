// A module header of the include check's fixture: an allowed include.
#pragma once
