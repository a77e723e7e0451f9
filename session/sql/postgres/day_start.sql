-- Midnight of the day of the timestamp %1.
date_trunc('day', %1)
