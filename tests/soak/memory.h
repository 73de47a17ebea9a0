#pragma once

// Peak and current resident memory of this process, KiB; -1 when unknown.
long PeakRssKiB();
long CurrentRssKiB();
