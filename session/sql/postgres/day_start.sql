-- Midnight of the day of the timestamp {date}.
date_trunc('day', {date})
