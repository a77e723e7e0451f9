-- The day of the timestamp {date} as 'DDMMYYYY' text.
strftime('%d%m%Y', {date})
