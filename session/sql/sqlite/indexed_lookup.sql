-- Joins table %1 as alias %2 by its indexed column %3 to the outer value %4.
JOIN %1 %2 ON %2.%3 = %4
