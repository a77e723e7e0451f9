-- A lookup column {column} that the driver types as a date, as the text the grid
-- shows. The embedded database has no such column (its dates are text); the
-- same reading serves.
date_display_text({column})
